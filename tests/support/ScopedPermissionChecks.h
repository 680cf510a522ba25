#pragma once

/** Makes file permissions apply to the calling thread for its lifetime even when the tests run as
    root, by dropping the capabilities that override them from the thread's effective set. Without
    those capabilities (an ordinary user) it changes nothing. */
class ScopedPermissionChecks
{
public:
    ScopedPermissionChecks();
    ~ScopedPermissionChecks();

private:
    unsigned int previousEffective[2] = {};
    bool changed = false;

    ScopedPermissionChecks (const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator= (const ScopedPermissionChecks&) = delete;
};
