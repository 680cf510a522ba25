/*
 * On Linux, clears the capabilities that bypass file permission checks from the effective set, and
 * puts the saved effective sets back on destruction.
 */
#include "ScopedPermissionChecks.h"

#if defined(__linux__)
    #include <linux/capability.h>
    #include <sys/syscall.h>
    #include <unistd.h>

namespace
{
// All three are below 32, so they sit in the first data word.
constexpr unsigned int overridingCapabilities = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool getCapabilities (__user_cap_data_struct (&data)[2])
{
    // Version 3 takes two data words; pid 0 means the calling thread.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return ::syscall (SYS_capget, &header, data) == 0;
}

bool setCapabilities (__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return ::syscall (SYS_capset, &header, data) == 0;
}
} // namespace

ScopedPermissionChecks::ScopedPermissionChecks()
{
    __user_cap_data_struct data[2] {};

    if (! getCapabilities (data))
        return;

    previousEffective[0] = data[0].effective;
    previousEffective[1] = data[1].effective;
    data[0].effective &= ~overridingCapabilities;
    // If capset fails, changed stays false and the destructor restores nothing.
    changed = setCapabilities (data);
}

ScopedPermissionChecks::~ScopedPermissionChecks()
{
    __user_cap_data_struct data[2] {};

    if (! changed || ! getCapabilities (data))
        return;

    data[0].effective = previousEffective[0];
    data[1].effective = previousEffective[1];
    setCapabilities (data);
}
#else
// Elsewhere the tests run as an ordinary user, to whom permissions apply anyway.
ScopedPermissionChecks::ScopedPermissionChecks() = default;
ScopedPermissionChecks::~ScopedPermissionChecks() = default;
#endif
