"""Writes the payload of the extraction benchmark: about 5,000 files of mixed sizes and kinds
(text that compresses well, random bytes that do not, half-and-half) in nested folders, about
1 GiB in all. Deterministic, so every run measures the same archive.

    python3 makefiles.py FOLDER [TOTAL_MIB] [mixed|small|large]

"small" writes 20,000 files of 256 bytes to 8 KiB instead (TOTAL_MIB is ignored), "large" four
files of a quarter of the total each.
"""

import os
import random
import sys


def main():
    folder = sys.argv[1]
    total = int(sys.argv[2]) * 1024 * 1024 if len(sys.argv) > 2 else 1024 * 1024 * 1024
    rng = random.Random(7)
    words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))))
             for _ in range(5000)]
    text_block = " ".join(rng.choice(words) for _ in range(300000)).encode()
    random_block = rng.randbytes(16 * 1024 * 1024)

    kind_of_payload = sys.argv[3] if len(sys.argv) > 3 else "mixed"
    if kind_of_payload == "small":
        sizes = [rng.randint(256, 8 * 1024) for _ in range(20000)]
    elif kind_of_payload == "large":
        sizes = [total // 4] * 4
    else:
        # Sizes: many small files, some medium, a few large ones; scaled to the total.
        sizes = ([rng.randint(200, 64 * 1024) for _ in range(4000)]
                 + [rng.randint(64 * 1024, 1024 * 1024) for _ in range(900)]
                 + [rng.randint(4 * 1024 * 1024, 12 * 1024 * 1024) for _ in range(100)])
        scale = total / sum(sizes)
        sizes = [max(1, int(size * scale)) for size in sizes]
        rng.shuffle(sizes)

    for index, size in enumerate(sizes):
        path = os.path.join(folder, "Payload.pkg", "group%02d" % (index % 40),
                            "sub%d" % (index % 7), "file%05d.dat" % index)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        kind = index % 3
        with open(path, "wb") as out:
            written = 0
            while written < size:
                if kind == 0:
                    source = text_block
                elif kind == 1:
                    source = random_block
                else:
                    source = text_block if (written // 65536) % 2 == 0 else random_block
                start = rng.randrange(0, len(source) - 65536)
                piece = source[start:start + min(65536, size - written)]
                out.write(piece)
                written += len(piece)


if __name__ == "__main__":
    main()
