#ifndef CORANT_REENTRY_H
#define CORANT_REENTRY_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when callbacks could re-enter the executor safely; else 1 and a reason. */
int corant_reentry_check(const char *devicePath, char *why, int whySize);

#ifdef __cplusplus
}
#endif

#endif
