/* The BSD-level half of the loopback listener look-up on macOS, in plain C: who owns every TCP
 * socket that would take a connection to 127.0.0.1 on a port, read from the kernel's TCP table
 * (the "net.inet.tcp.pcblist_n" sysctl that netstat reads, IPv4 and IPv6 in one table). Each
 * socket record there carries the user id of the credentials that created the socket, so root's
 * listener is told from another user's without looking into either process. The Qt half
 * (loopbacklisteners_mac.mm) turns the result into the values of loopbacklisteners.h. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The table is refused above this size (a Mac with very many sockets): about 20,000 sockets. */
enum { orlumo_tcp_table_max_bytes = 32 * 1024 * 1024 };

/* Fills user_ids with the owners of the listeners on port (host order) bound to 127.0.0.1 or
 * to every IPv4 address, and of the IPv6 ones bound to "::" (dual-stack), "::ffff:127.0.0.1"
 * or "::ffff:0.0.0.0", at most capacity of them; *count is how many were found, which may
 * exceed capacity. 0 when the table was read (a count of 0 then means the table names no such
 * listener); otherwise the errno of the sysctl (EFBIG for a table above the cap, EBADMSG for
 * records that do not walk), and *count is 0. */
int orlumo_loopback_listener_uids(unsigned short port, unsigned int *user_ids, int capacity,
                                  int *count);

#ifdef __cplusplus
}
#endif
