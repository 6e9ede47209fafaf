// The program's own start-up, the function main() runs, ended after the first paint of the
// filled window. With --phases it prints, at the end of each step, its time, the main
// thread's processor time in it, the resident sizes and the page faults; with --grab FILE
// it saves the first painted window, to compare looks.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "bench/app/QuitOnFirstPaint.h"
#include "platform/core/StartupPhases.h"
#include "ui/Startup.h"
#include "ui/Unit1.h"

namespace {

QElapsedTimer clock_;
qint64 last_ = 0;

rusage usage() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    return now;
}

// Page faults so far: on the virtual machines we run on, each costs about 12 µs, so
// touching fresh memory is a large part of start-up.
long faults() {
    const rusage now = usage();
    return now.ru_minflt + now.ru_majflt;
}
long lastFaults_ = 0;

// The resident size now, in KiB: anonymous memory and mapped files apart.
void residentKib(long& anonymous, long& files) {
    anonymous = files = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            std::sscanf(line, "RssAnon: %ld", &anonymous);
            std::sscanf(line, "RssFile: %ld", &files);
        }
        std::fclose(status);
    }
}

// The main thread's processor time so far, in ns: a step's wall time minus this is waiting.
qint64 cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
qint64 lastCpu_ = 0;

void printPhase(const char* phase) {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = cpuNs();
    long anonymous = 0, files = 0;
    residentKib(anonymous, files);
    const long f = faults();
    std::printf("%-40s %8.2f ms  (at %8.2f ms)  cpu %7.2f ms  anon %6ld file %6ld peak %6ld KiB  "
                "faults %5ld\n",
                phase, static_cast<double>(now - last_) / 1e6, static_cast<double>(now) / 1e6,
                static_cast<double>(cpu - lastCpu_) / 1e6, anonymous, files, usage().ru_maxrss,
                f - lastFaults_);
    last_ = now;
    lastCpu_ = cpu;
    lastFaults_ = f;
}

} // namespace

int main(int argc, char* argv[]) {
    bool phases = false;
    const char* grab = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--phases") == 0) phases = true;
        if (std::strcmp(argv[i], "--grab") == 0 && i + 1 < argc) grab = argv[i + 1];
    }
    if (phases) {
        lastFaults_ = faults();
        std::printf("%-40s %8.2f ms  (at %8.2f ms)  cpu %7.2f ms  anon %6d file %6d peak %6ld KiB  "
                    "faults %5ld\n",
                    "loading, before main", 0.0, 0.0, 0.0, 0, 0, usage().ru_maxrss, lastFaults_);
        clock_.start();
        lastCpu_ = cpuNs();
        startup::PhaseHook = printPhase;
    }
    return RunProgram(argc, argv, [grab](TForm1& form) {
        auto* quit = new QuitOnFirstPaint;
        quit->setParent(&form);
        quit->onPaint = [grab, &form] {
            startup::Phase("show, first paint");
            if (grab) form.grab().save(QString::fromLocal8Bit(grab));
        };
        form.installEventFilter(quit);
    });
}
