/*
 * Asks the kernel through two ioctls, both of which must succeed; on systems other than Linux the
 * answer is false.
 */
#include "hosts/common/VirtualConsole.h"

#if defined(__linux__)
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>

bool IsTextVirtualConsole(int fd) {
    int mode = 0;
    vt_stat state{};
    return fd >= 0 && ioctl(fd, KDGETMODE, &mode) == 0 && mode == KD_TEXT &&
           ioctl(fd, VT_GETSTATE, &state) == 0;
}
#else
bool IsTextVirtualConsole(int) {
    return false;
}
#endif
