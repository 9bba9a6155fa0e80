/* The BSD-level half of finding the processes that run a file on macOS, in plain C: every
 * process by proc_listpids, the file it runs by proc_pidpath (which names other users'
 * processes too), compared with the file by device and inode. The Qt half
 * (runningprocesses_mac.mm) turns the result into the values of runningprocesses.h. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Fills process_ids with the pids (at most capacity) whose executable is the file at
 * executable; *count is how many were found, which may exceed capacity. 0 on success (a
 * file that does not exist runs nowhere: *count 0); otherwise the errno of proc_listpids,
 * and *count is 0. */
int orlumo_processes_running(const char *executable, int *process_ids, int capacity, int *count);

/* Whether process pid runs (1) or not (0: no such process, or a zombie), and then its effective
 * user id and start (seconds and microseconds since 1970), by sysctl's KERN_PROC_PID, which
 * answers for any user's process. */
int orlumo_process_start(int pid, unsigned int *owner, long long *seconds, int *microseconds);

#ifdef __cplusplus
}
#endif
