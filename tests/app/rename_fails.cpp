// Runs a program on which every rename fails, as on a file system that cannot rename:
//   rename_fails EXDEV|EPERM|ENOSYS PROGRAM [ARGUMENTS...]
// A seccomp filter answers rename, renameat and renameat2 with that error; everything
// else runs as usual. The filter stays with the program through exec.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this processor"
#endif

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rename_fails EXDEV|EPERM|ENOSYS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const unsigned error = std::strcmp(argv[1], "EXDEV") == 0   ? EXDEV
                           : std::strcmp(argv[1], "EPERM") == 0 ? EPERM
                                                                : ENOSYS;
    std::vector<unsigned> calls = {SYS_renameat, SYS_renameat2};
#ifdef SYS_rename
    calls.push_back(SYS_rename);
#endif
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const unsigned call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("rename_fails: seccomp");
        return 2;
    }
    execv(argv[2], argv + 2);
    std::perror("rename_fails: exec");
    return 2;
}
