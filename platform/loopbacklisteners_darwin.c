/* The loopback listener look-up on macOS at the level of the BSD calls: one read of the kernel's
 * TCP table by sysctlbyname("net.inet.tcp.pcblist_n"), walked the way netstat walks it. See
 * loopbacklisteners_darwin.h for the contract.
 *
 * The table is a generation header (struct xinpgen), then per socket a run of records, each
 * starting with its length and kind and padded to 8 bytes: the protocol control block
 * (XSO_INPCB), the socket (XSO_SOCKET, with the owner's uid), its two buffers, its statistics
 * and the TCP block (XSO_TCPCB, with the state); a second generation header ends it. The SDK
 * does not ship these records' declarations (the kernel exports them for its own tools), so the
 * few fields read here are declared below with the kernel's packing; where the open-source
 * headers that declare them are in reach, the offsets are checked against them at compile
 * time. */

#include "loopbacklisteners_darwin.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp_fsm.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/sysctl.h>
#include <sys/types.h>

/* The kernel's declarations of the records: Apple's open-source headers keep them behind
 * PRIVATE, and the SDK has that text stripped, so asking for it there changes nothing. Where
 * they are in reach the offsets below are checked against them (see docs/macos.md); the
 * headers need TargetConditionals.h, which any SDK has. */
#if __has_include(<TargetConditionals.h>)
#define PRIVATE 1
#include <netinet/in_pcb.h>
#include <netinet/tcp_var.h>
#include <sys/socketvar.h>
#undef PRIVATE
#endif

/* The kinds of the records of one socket. */
enum {
    kind_socket = 0x001,
    kind_receive_buffer = 0x002,
    kind_send_buffer = 0x004,
    kind_statistics = 0x008,
    kind_protocol_block = 0x010,
    kind_tcp_block = 0x020,
    kinds_of_a_tcp_socket = 0x03f
};

/* inp_vflag: the families the block takes. */
enum { takes_ipv4 = 0x1, takes_ipv6 = 0x2 };

/* TCPT_NTIMERS_EXT, the timers xtcpcb_n carries before its state. */
enum { tcp_block_timers = 4 };

#pragma pack(4)
struct record_head
{
    uint32_t length;
    uint32_t kind;
};

struct generation_head
{
    uint32_t length;
    uint32_t count;
    uint64_t generation;
    uint64_t socket_generation;
};

/* The start of struct xinpcb_n. */
struct protocol_block
{
    uint32_t length;
    uint32_t kind;
    uint64_t handle;
    uint16_t foreign_port; /* network order */
    uint16_t local_port;   /* network order */
    uint64_t tcp_block;
    uint64_t generation;
    int32_t flags;
    uint32_t flow;
    uint8_t families; /* inp_vflag */
    uint8_t ttl;
    uint8_t protocol;
    /* Unions of an IPv6 address and of 12 bytes of padding with an IPv4 address: aligned as
     * struct in6_addr is, to its 32-bit words. */
    uint32_t foreign_address[4];
    uint32_t local_address[4];
};

/* The start of struct xsocket_n. */
struct socket_record
{
    uint32_t length;
    uint32_t kind;
    uint64_t handle;
    int16_t type;
    uint32_t options;
    int16_t linger;
    int16_t state;
    uint64_t protocol_block;
    int32_t protocol;
    int32_t family;
    int16_t queue_length;
    int16_t incomplete_queue_length;
    int16_t queue_limit;
    int16_t timeout;
    uint16_t error;
    int32_t process_group;
    uint32_t out_of_band_mark;
    uint32_t user_id;
};

/* The start of struct xtcpcb_n. */
struct tcp_block
{
    uint32_t length;
    uint32_t kind;
    uint64_t segment_queue;
    int32_t duplicate_acks;
    int32_t timers[tcp_block_timers];
    int32_t state;
};
#pragma pack()

_Static_assert(sizeof(struct generation_head) == 24, "xinpgen");
_Static_assert(TCPS_LISTEN == 1, "the listening state");
#ifdef XSO_INPCB
/* The kernel's own declarations are in reach (Apple's open-source headers): the fields read
 * here must sit where the kernel writes them. */
_Static_assert(XSO_SOCKET == kind_socket && XSO_RCVBUF == kind_receive_buffer &&
                   XSO_SNDBUF == kind_send_buffer && XSO_STATS == kind_statistics &&
                   XSO_INPCB == kind_protocol_block && XSO_TCPCB == kind_tcp_block,
               "record kinds");
_Static_assert(sizeof(struct generation_head) == sizeof(struct xinpgen), "xinpgen");
_Static_assert(TCPT_NTIMERS_EXT == tcp_block_timers, "xtcpcb_n.t_timer");
_Static_assert(INP_IPV4 == takes_ipv4 && INP_IPV6 == takes_ipv6, "inp_vflag bits");
_Static_assert(offsetof(struct protocol_block, local_port) == offsetof(struct xinpcb_n, inp_lport),
               "xinpcb_n.inp_lport");
_Static_assert(offsetof(struct protocol_block, families) == offsetof(struct xinpcb_n, inp_vflag),
               "xinpcb_n.inp_vflag");
_Static_assert(offsetof(struct protocol_block, local_address) ==
                   offsetof(struct xinpcb_n, inp_dependladdr),
               "xinpcb_n.inp_dependladdr");
_Static_assert(offsetof(struct protocol_block, local_address) + 12 ==
                   offsetof(struct xinpcb_n, inp_dependladdr.inp46_local.ia46_addr4),
               "xinpcb_n.inp_laddr");
_Static_assert(offsetof(struct socket_record, user_id) == offsetof(struct xsocket_n, so_uid),
               "xsocket_n.so_uid");
_Static_assert(sizeof(((struct xsocket_n *)0)->so_uid) == sizeof(uint32_t), "so_uid is 32 bits");
_Static_assert(offsetof(struct tcp_block, state) == offsetof(struct xtcpcb_n, t_state),
               "xtcpcb_n.t_state");
#endif

/* Records are padded to 8 bytes, as the kernel's ROUNDUP64 pads them (an empty one takes 8). */
static size_t padded(uint32_t length)
{
    return length == 0 ? 8 : ((size_t)length + 7) & ~(size_t)7;
}

/* True when a connection to 127.0.0.1:port reaches the block: an IPv4 view bound to 127.0.0.1
 * or 0.0.0.0, or an IPv6 view bound to "::" (unless IPV6_V6ONLY, which is not told here) or to
 * the mapped forms of either address. */
static int takes_loopback(const struct protocol_block *block, uint16_t port)
{
    static const uint8_t mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static const uint8_t zeros[12] = {0};
    static const uint8_t loopback[4] = {127, 0, 0, 1};
    static const uint8_t any[4] = {0, 0, 0, 0};
    const uint8_t *address = (const uint8_t *)block->local_address;
    const uint8_t *ipv4 = address + 12;
    const int ipv4_bound = !memcmp(ipv4, loopback, 4) || !memcmp(ipv4, any, 4);
    if (ntohs(block->local_port) != port)
        return 0;
    if ((block->families & takes_ipv4) && ipv4_bound)
        return 1;
    if (block->families & takes_ipv6)
        return (!memcmp(address, zeros, 12) && !memcmp(ipv4, any, 4)) ||
               (!memcmp(address, mapped_prefix, 12) && ipv4_bound);
    return 0;
}

static int scan(const unsigned char *table, size_t length, uint16_t port, unsigned int *user_ids,
                int capacity, int *count)
{
    struct generation_head head;
    struct protocol_block block;
    struct socket_record socket_record;
    struct tcp_block tcp;
    unsigned int seen = 0;
    size_t at;
    if (length < sizeof head)
        return EBADMSG;
    memcpy(&head, table, sizeof head);
    if (head.length < sizeof head)
        return EBADMSG;
    for (at = padded(head.length); at + sizeof(struct record_head) <= length;) {
        struct record_head record;
        memcpy(&record, table + at, sizeof record);
        /* The closing generation header is no longer than the opening one. */
        if (record.length <= sizeof head)
            return 0;
        if (record.length > length - at)
            return EBADMSG;
        if (seen & record.kind)
            return EBADMSG; /* a kind twice before the socket's run was whole */
        seen |= record.kind;
        if (record.kind == kind_protocol_block) {
            if (record.length < sizeof block)
                return EBADMSG;
            memcpy(&block, table + at, sizeof block);
        } else if (record.kind == kind_socket) {
            if (record.length < sizeof socket_record)
                return EBADMSG;
            memcpy(&socket_record, table + at, sizeof socket_record);
        } else if (record.kind == kind_tcp_block) {
            if (record.length < sizeof tcp)
                return EBADMSG;
            memcpy(&tcp, table + at, sizeof tcp);
        }
        at += padded(record.length);
        if (seen != kinds_of_a_tcp_socket)
            continue;
        seen = 0;
        if (tcp.state != TCPS_LISTEN || !takes_loopback(&block, port))
            continue;
        if (*count < capacity)
            user_ids[*count] = socket_record.user_id;
        ++*count;
    }
    /* The table ended without its closing header: cut short. */
    return EBADMSG;
}

int orlumo_loopback_listener_uids(unsigned short port, unsigned int *user_ids, int capacity,
                                  int *count)
{
    static const char name[] = "net.inet.tcp.pcblist_n";
    int attempt;
    *count = 0;
    /* Sockets made between the two calls make the second one fail with ENOMEM: ask again. */
    for (attempt = 0; attempt < 4; ++attempt) {
        size_t length = 0;
        unsigned char *table;
        int result;
        if (sysctlbyname(name, NULL, &length, NULL, 0) != 0)
            return errno;
        if (length > orlumo_tcp_table_max_bytes)
            return EFBIG;
        length += length / 8 + 4096;
        if (length > orlumo_tcp_table_max_bytes)
            length = orlumo_tcp_table_max_bytes;
        table = malloc(length);
        if (!table)
            return ENOMEM;
        if (sysctlbyname(name, table, &length, NULL, 0) != 0) {
            result = errno;
            free(table);
            if (result == ENOMEM)
                continue;
            return result;
        }
        result = scan(table, length, port, user_ids, capacity, count);
        free(table);
        if (result != 0)
            *count = 0;
        return result;
    }
    return ENOMEM;
}
