/* The processes running a file on macOS at the level of the BSD calls. See
 * runningprocesses_darwin.h for the contract. */
#include "runningprocesses_darwin.h"

#include <errno.h>
#include <libproc.h>
#include <stdlib.h>
#include <sys/proc.h>
#include <sys/stat.h>
#include <sys/sysctl.h>
#include <sys/types.h>

/* Far beyond any Mac's process count. */
enum { max_processes = 1 << 16 };

int orlumo_processes_running(const char *executable, int *process_ids, int capacity, int *count)
{
    struct stat target;
    pid_t *processes;
    int bytes;
    int listed;
    int i;
    *count = 0;
    if (stat(executable, &target) != 0 || !S_ISREG(target.st_mode))
        return 0;
    /* The first call tells how many there are; processes started since get room to spare. */
    bytes = proc_listpids(PROC_ALL_PIDS, 0, NULL, 0);
    if (bytes <= 0)
        return errno ? errno : EIO;
    listed = bytes / (int)sizeof(pid_t) + 64;
    if (listed > max_processes)
        listed = max_processes;
    processes = calloc((size_t)listed, sizeof(pid_t));
    if (!processes)
        return ENOMEM;
    bytes = proc_listpids(PROC_ALL_PIDS, 0, processes, listed * (int)sizeof(pid_t));
    if (bytes <= 0) {
        const int error = errno ? errno : EIO;
        free(processes);
        return error;
    }
    listed = bytes / (int)sizeof(pid_t);
    for (i = 0; i < listed; ++i) {
        char path[PROC_PIDPATHINFO_MAXSIZE];
        struct stat running;
        if (processes[i] <= 0 || proc_pidpath(processes[i], path, sizeof path) <= 0)
            continue;
        /* The path the kernel kept names the file the process was started from; a file
         * replaced since is another file (another inode) and does not count. */
        if (stat(path, &running) != 0 || running.st_dev != target.st_dev ||
            running.st_ino != target.st_ino)
            continue;
        if (*count < capacity)
            process_ids[*count] = processes[i];
        ++*count;
    }
    free(processes);
    return 0;
}

int orlumo_process_start(int pid, unsigned int *owner, long long *seconds, int *microseconds)
{
    int name[4];
    struct kinfo_proc info;
    size_t length = sizeof(info);
    if (pid <= 0)
        return 0;
    name[0] = CTL_KERN;
    name[1] = KERN_PROC;
    name[2] = KERN_PROC_PID;
    name[3] = pid;
    if (sysctl(name, 4, &info, &length, NULL, 0) != 0 || length < sizeof(info))
        return 0;
    if (info.kp_proc.p_stat == SZOMB)
        return 0;
    *owner = (unsigned int)info.kp_eproc.e_ucred.cr_uid;
    *seconds = (long long)info.kp_proc.p_starttime.tv_sec;
    *microseconds = (int)info.kp_proc.p_starttime.tv_usec;
    return 1;
}
