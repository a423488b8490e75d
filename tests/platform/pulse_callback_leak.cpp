// A program with one leak of its own, made inside a callback of the sound
// server's client library: the leak report must name it, whatever the
// suppressions leave out for that library.
#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <cstdio>
#include <cstring>

namespace {

void *g_kept = nullptr;

void onStateChanged(pa_context *context, void *)
{
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_READY) {
        char *ours = new char[4096];
        std::memset(ours, 1, 4096);
        g_kept = ours;
        g_kept = nullptr; // nothing points at it any more
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *server = argc > 1 ? argv[1] : "unix:/nonexistent/kavro-leak-check";
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "kavro-leak-check");
    pa_context_set_state_callback(context, onStateChanged, nullptr);
    if (pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        std::fprintf(stderr, "connect refused at once\n");
    }
    for (int i = 0; i < 200; ++i) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_READY || state == PA_CONTEXT_TERMINATED)
            break;
        pa_mainloop_iterate(loop, 1, nullptr);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return 0;
}
