/* Callbacks that call back into the library on their own executor, written
 * in C as a program using the library would. */
#include "corant_reentry.h"

#include "libcorant/corant.h"

#include <stdio.h>

typedef struct Reentry {
    ExecutorHandle handle;
    int starts;
    int errors;
    int destroyFromError;
    int destroyed;
    int late; /* callbacks after the destroy */
} Reentry;

static void onStart(void *user)
{
    Reentry *r = (Reentry *)user;
    ++r->starts;
    r->late += r->destroyed;
    runAllTask(r->handle); /* nested: must return at once */
}

static void onError(void *user, int code, const char *message)
{
    Reentry *r = (Reentry *)user;
    (void)code;
    (void)message;
    ++r->errors;
    r->late += r->destroyed;
    if (r->destroyFromError) {
        DestroyExecutorHandle(r->handle);
        r->destroyed = 1;
    }
}

static int submitTwo(Reentry *r)
{
    OtaCallbacks callbacks = {r, onStart, NULL, NULL, NULL, NULL, NULL, onError};
    /* No image: each task starts and fails at once, no device traffic. */
    return ota_update_client(r->handle, 1, NULL, 0, false, false, &callbacks) != NULL
        && ota_update_client(r->handle, 1, NULL, 0, false, false, &callbacks) != NULL;
}

int corant_reentry_check(const char *devicePath, char *why, int whySize)
{
    Reentry r = {NULL, 0, 0, 0, 0, 0};

    r.handle = CreateExecutorHandle(devicePath);
    if (!r.handle || !submitTwo(&r)) {
        snprintf(why, (size_t)whySize, "no executor or no task");
        return 1;
    }
    runAllTask(r.handle);
    if (r.starts != 2 || r.errors != 2) {
        snprintf(why, (size_t)whySize, "nested run: %d starts, %d errors (want 2, 2)", r.starts, r.errors);
        return 1;
    }
    DestroyExecutorHandle(r.handle);

    /* The first error destroys the handle: the other task runs no further. */
    r.handle = CreateExecutorHandle(devicePath);
    r.starts = r.errors = 0;
    r.destroyFromError = 1;
    if (!r.handle || !submitTwo(&r)) {
        snprintf(why, (size_t)whySize, "no executor or no task (second round)");
        return 1;
    }
    runAllTask(r.handle); /* frees the handle on its way out */
    if (r.errors != 1 || r.late != 0) {
        snprintf(why, (size_t)whySize, "destroy from a callback: %d errors, %d callbacks after it (want 1, 0)",
                 r.errors, r.late);
        return 1;
    }
    return 0;
}
