/* Preloaded into a program by the bench script: times, by the monotonic clock, where each display
 * event spends what lies outside its timed loop, and writes that, the start-up time and the peak
 * resident set to the file named by KESTRO_PROBE_OUT when the process ends. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glut.h>
#include <dlfcn.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_EVENTS 64

struct DisplayEvent {
    double statusStart; /* first glClear of the event: the status screen is drawn */
    double firstSwap;   /* the first frame's swap inside the first event, if any */
    double setupStart;  /* the measurement begins */
    double loopStart;   /* texturing enabled: the timer starts next */
    double loopEnd;     /* texturing disabled: the loop has ended */
    double releaseEnd;  /* the error query after buffers and texture are given back */
    double swapStart, swapEnd;
    double lastRead; /* time between the last two clock queries of the loop */
    int overshootMs; /* the loop's GLUT time past its 3 seconds */
};

static struct DisplayEvent events[MAX_EVENTS];
static int eventCount;
static int inEvent;
static double processStart;
static double firstFrame;
static double previousQuery, lastQuery;
static int firstClock, lastClock, clockQueries;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void* next(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

static struct DisplayEvent* current(void) {
    return &events[eventCount < MAX_EVENTS ? eventCount : MAX_EVENTS - 1];
}

__attribute__((constructor)) static void probeStart(void) {
    processStart = now();
}

void glClear(GLbitfield mask) {
    static void (*real)(GLbitfield);
    if (real == NULL) {
        *(void**)&real = next("glClear");
    }
    if (!inEvent) {
        memset(current(), 0, sizeof *current());
        current()->statusStart = now();
        inEvent = 1;
    }
    real(mask);
}

void glPixelStorei(GLenum name, GLint value) {
    static void (*real)(GLenum, GLint);
    if (real == NULL) {
        *(void**)&real = next("glPixelStorei");
    }
    if (name == GL_UNPACK_ALIGNMENT && inEvent) {
        current()->setupStart = now();
    }
    real(name, value);
}

void glEnable(GLenum cap) {
    static void (*real)(GLenum);
    if (real == NULL) {
        *(void**)&real = next("glEnable");
    }
    real(cap);
    if (cap == GL_TEXTURE_2D && inEvent) {
        current()->loopStart = now();
        clockQueries = 0;
    }
}

void glDisable(GLenum cap) {
    static void (*real)(GLenum);
    if (real == NULL) {
        *(void**)&real = next("glDisable");
    }
    if (cap == GL_TEXTURE_2D && inEvent) {
        struct DisplayEvent* e = current();
        e->loopEnd = now();
        e->lastRead = lastQuery - previousQuery;
        e->overshootMs = lastClock - firstClock - 3000;
    }
    real(cap);
}

GLenum glGetError(void) {
    static GLenum (*real)(void);
    if (real == NULL) {
        *(void**)&real = next("glGetError");
    }
    if (inEvent && current()->loopEnd != 0.0 && current()->releaseEnd == 0.0) {
        current()->releaseEnd = now();
    }
    return real();
}

int glutGet(GLenum what) {
    static int (*real)(GLenum);
    if (real == NULL) {
        *(void**)&real = next("glutGet");
    }
    const int value = real(what);
    if (what == GLUT_ELAPSED_TIME) {
        previousQuery = lastQuery;
        lastQuery = now();
        if (clockQueries++ == 0) {
            firstClock = value;
        }
        lastClock = value;
    }
    return value;
}

static void endEvent(double swapStart, double swapEnd) {
    struct DisplayEvent* e = current();
    e->swapStart = swapStart;
    e->swapEnd = swapEnd;
    if (eventCount < MAX_EVENTS) {
        ++eventCount;
    }
    inEvent = 0;
}

void glutSwapBuffers(void) {
    static void (*real)(void);
    if (real == NULL) {
        *(void**)&real = next("glutSwapBuffers");
    }
    const double start = now();
    real();
    const double end = now();
    if (firstFrame == 0.0) {
        firstFrame = end;
    }
    if (!inEvent) {
        return;
    }
    if (current()->loopEnd == 0.0) {
        /* the first frame, swapped before the first measurement */
        current()->firstSwap = end - start;
        return;
    }
    endEvent(start, end);
}

/* The last event starts the text viewer and exits instead of swapping: its own work ends here. */
int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    static int (*real)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                       const posix_spawnattr_t*, char* const[], char* const[]);
    if (real == NULL) {
        *(void**)&real = next("posix_spawnp");
    }
    if (inEvent && current()->loopEnd != 0.0) {
        const double t = now();
        endEvent(t, t);
    }
    return real(pid, file, actions, attributes, argv, envp);
}

static long peakResidentKb(void) {
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (status != NULL && fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, "VmHWM:", 6) == 0) {
            kb = strtol(line + 6, NULL, 10);
        }
    }
    if (status != NULL) {
        fclose(status);
    }
    return kb;
}

__attribute__((destructor)) static void probeEnd(void) {
    const double end = now();
    if (inEvent && current()->loopEnd != 0.0) {
        endEvent(end, end); /* the last event ends the process instead of swapping */
    }
    const char* path = getenv("KESTRO_PROBE_OUT");
    FILE* out = path != NULL ? fopen(path, "w") : NULL;
    if (out == NULL) {
        return;
    }
    fprintf(out, "wall %.6f\nfirstframe %.6f\npeakrss %ld\n", end - processStart,
            firstFrame > 0.0 ? firstFrame - processStart : -1.0, peakResidentKb());
    for (int i = 0; i < eventCount; ++i) {
        const struct DisplayEvent* e = &events[i];
        const double gap = i > 0 ? e->statusStart - events[i - 1].swapEnd : 0.0;
        fprintf(out,
                "event %d status %.6f setup %.6f release %.6f report %.6f swap %.6f gap %.6f "
                "lastread %.6f overshoot %d\n",
                i + 1, e->setupStart - e->statusStart - e->firstSwap, e->loopStart - e->setupStart,
                e->releaseEnd - e->loopEnd, e->swapStart - e->releaseEnd, e->swapEnd - e->swapStart,
                gap, e->lastRead, e->overshootMs);
    }
    fclose(out);
}
