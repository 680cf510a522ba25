#pragma once

#include "ui/PluginEditor.h"

/** The tests' way into the editor's children, its detect state and its timer step, so that flows can be
    driven and checked without a mouse and without waiting on the 66 ms timer. */
struct KorvelundEditorTestAccess
{
    explicit KorvelundEditorTestAccess (KorvelundEditor& e) : editor (e) {}

    juce::ComboBox& instrumentBox() { return editor.instrumentBox; }
    juce::ComboBox& stringCountBox() { return editor.stringCountBox; }
    juce::ComboBox& tuningBox() { return editor.tuningBox; }
    juce::Label& a4Label() { return editor.a4Label; }
    juce::Slider& a4Slider() { return editor.a4Slider; }
    juce::TextButton& detectButton() { return editor.detectButton; }
    juce::TextButton& selfTestButton() { return editor.selfTestButton; }
    juce::TextButton& editButton() { return editor.editButton; }
    juce::TextButton& deleteButton() { return editor.deleteButton; }
    TunerDisplay& display() { return editor.display; }
    StringRowComponent& stringRow() { return editor.stringRow; }
    CustomTuningEditor& customEditor() { return editor.customEditor; }
    SelfTestPanel& selfTestPanel() { return editor.selfTestPanel; }
    TunerLookAndFeel& lookAndFeel() { return editor.tunerLookAndFeel; }
    int& detectState() { return editor.detectState; }

    /** One step of the editor's own 66 ms timer. */
    void tick() { editor.timerCallback(); }

    bool isTimerRunning() const { return editor.isTimerRunning(); }
    int timerInterval() const { return editor.getTimerInterval(); }

    /** Picks an item as the user does: the box reports the change to its handler at once. */
    static void choose (juce::ComboBox& box, int itemId) { box.setSelectedId (itemId, juce::sendNotificationSync); }

    KorvelundEditor& editor;
};
