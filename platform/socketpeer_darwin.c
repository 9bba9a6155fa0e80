/* The local-socket peer on macOS at the level of the BSD calls: LOCAL_PEERTOKEN and getpeereid
 * for who the peer is, proc_pidpath_audittoken (macOS 11 and later) for what it runs, realpath
 * for the file that path names now. See socketpeer_darwin.h for the contract. */
#include "socketpeer_darwin.h"

#include <errno.h>
#include <libproc.h>
#include <limits.h>
#include <mach/message.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

_Static_assert(orlumo_process_path_capacity == PROC_PIDPATHINFO_MAXSIZE,
               "the path buffer is the one proc_pidpath wants");

/* The audit token's words, as libbsm's audit_token_to_pid and audit_token_to_pidversion read
 * them (libbsm is not linked for two words). */
enum { token_pid_word = 5 };

/* proc_pidpath answers the path's length, 0 or less with errno on failure. The path the kernel
 * kept may lead through a link made since, or name a file that is gone: realpath resolves it
 * within PATH_MAX, or fails. */
static void resolve(int length, struct orlumo_socket_peer *peer)
{
    char resolved[PATH_MAX];
    if (length <= 0) {
        peer->path_step = orlumo_path_unread;
        peer->path_error = errno;
        peer->path[0] = '\0';
        return;
    }
    peer->path[sizeof peer->path - 1] = '\0';
    if (!realpath(peer->path, resolved)) {
        peer->path_step = orlumo_path_unresolved;
        peer->path_error = errno;
        return;
    }
    peer->path_step = orlumo_path_found;
    peer->path_error = 0;
    strlcpy(peer->path, resolved, sizeof peer->path);
}

void orlumo_process_path(int process_id, struct orlumo_socket_peer *peer)
{
    resolve(proc_pidpath(process_id, peer->path, (uint32_t)sizeof peer->path), peer);
}

int orlumo_read_socket_peer(int descriptor, struct orlumo_socket_peer *peer)
{
    audit_token_t token;
    socklen_t length = (socklen_t)sizeof token;
    uid_t user_id = 0;
    gid_t group_id = 0;
    memset(peer, 0, sizeof *peer);
    memset(&token, 0, sizeof token);
    if (getsockopt(descriptor, SOL_LOCAL, LOCAL_PEERTOKEN, &token, &length) != 0)
        return errno;
    if (length != (socklen_t)sizeof token)
        return EINVAL;
    if (getpeereid(descriptor, &user_id, &group_id) != 0)
        return errno;
    peer->process_id = (int)token.val[token_pid_word];
    peer->user_id = (unsigned int)user_id;
    resolve(proc_pidpath_audittoken(&token, peer->path, (uint32_t)sizeof peer->path), peer);
    return 0;
}
