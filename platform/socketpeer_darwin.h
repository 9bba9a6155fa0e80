/* The BSD-level half of the local-socket peer look-up on macOS, in plain C: the peer's ids come
 * from the kernel's socket options and its executable from libproc, and nothing here needs more
 * than the system's C headers, so the file can be parsed against them on any machine. The Qt
 * half (socketpeer_mac.mm) turns the result into the values of socketpeer.h. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* PROC_PIDPATHINFO_MAXSIZE, the buffer proc_pidpath wants (checked in the C file). */
enum { orlumo_process_path_capacity = 4096 };

/* Where finding the executable failed. */
enum orlumo_path_step {
    orlumo_path_found = 0,
    orlumo_path_unread = 1,    /* the kernel gave no path: path_error is its errno */
    orlumo_path_unresolved = 2 /* realpath failed: the file is gone or a link is broken */
};

struct orlumo_socket_peer {
    int process_id;         /* 0 when unknown */
    unsigned int user_id;   /* the effective user id */
    int path_step;          /* an orlumo_path_step */
    int path_error;         /* errno of the failed step */
    /* The executable with links resolved when path_step is orlumo_path_found; otherwise the
     * unresolved path the kernel gave (or empty). Always NUL-terminated. */
    char path[orlumo_process_path_capacity];
};

/* Reads the peer of the connected local socket: its process id and pid version from the audit
 * token of LOCAL_PEERTOKEN, its effective user id from getpeereid, and its executable by
 * proc_pidpath_audittoken. The token, like LOCAL_PEERPID, names the socket's last user (the
 * process that last sent or received on it, not necessarily the one that connected), but it
 * also carries that process's pid version: when the process has ended and its pid has been
 * given to another, the path look-up fails with ESRCH instead of naming the newcomer. 0 on
 * success, even when only the executable could not be told (path_step says so); otherwise the
 * errno of the socket option or of getpeereid, and peer->process_id stays 0. */
int orlumo_read_socket_peer(int descriptor, struct orlumo_socket_peer *peer);

/* The executable of a process known by its pid alone, by proc_pidpath (open to pid reuse: a
 * caller with a socket uses orlumo_read_socket_peer). Fills path_step, path_error and path of
 * peer; process_id and user_id are left as they are. */
void orlumo_process_path(int process_id, struct orlumo_socket_peer *peer);

#ifdef __cplusplus
}
#endif
