/* Compiled as C: the header is C, and the library links without C++ help. */
#include "libcorant/corant.h"

#include <stdio.h>
#include <stdlib.h>

/* Returns 0 when every check passes, so it also works on a machine without HID devices. */
int main(void)
{
    /* Without a buffer the call only counts. */
    int n = iterAllHidDevice(NULL);
    if (n < 0) {
        fprintf(stderr, "negative count\n");
        return 1;
    }
    /* One spare element keeps the request above zero when n is 0. */
    HidInterfaceInfo *items = calloc((size_t)n + 1, sizeof *items);
    int m = iterAllHidDevice(items);
    if (m == n) {
        for (int i = 0; i < n; ++i)
            if (!items[i].devicePath || !items[i].hardwareId || !items[i].name) {
                fprintf(stderr, "entry %d incomplete\n", i);
                return 1;
            }
    }
    DestroyDeviceInfo(items, m < n ? m : n);
    free(items);

    uint16_t *w = getUtf16("abc");
    /* Index 3 is the terminator after the three letters. */
    if (!w || w[0] != 'a' || w[3] != 0) {
        fprintf(stderr, "getUtf16\n");
        return 1;
    }
    FreeString(w);
    if (CreateExecutorHandle("/nonexistent/hidraw#vid_0000&pid_0000&mi_00") != NULL) {
        fprintf(stderr, "opened a missing device\n");
        return 1;
    }
    /* Both calls must accept a null handle. */
    DestroyExecutorHandle(NULL);
    runAllTask(NULL);
    printf("interfaces: %d\n", n);
    return 0;
}
