#!/usr/bin/env python3
"""A second, independent writer of Vop archives, for checking the reader and the decoder.

Written apart from the product: it shares no code, table or constant with it (its own CRC-32,
bit writer, Huffman code builder, match search and range coder), so a misreading of the format
that our writer and reader share shows as an archive our reader rejects. It writes
stored entries, folders, 8-bit and UTF-8 names, LZ entries (method 0x33, unpack version 29)
with code tables it builds from the symbols' counts: literals, long matches with the low
distance table, short matches, matches at the last distance, both end-of-file markers and a
solid file that continues the previous one's window; and a PPM block (a new model, a new
escape byte) of symbols that the model codes in its first context: a byte never repeats, which
keeps the model that this writer must mirror to its root context and the range coder.

Usage: reference_writer.py OUT_DIR
Writes OUT_DIR/NAME.vop for each case and OUT_DIR/NAME.files/ with the bytes each archive must
extract to; OUT_DIR/bad-crc.vop is a copy of a case with one data CRC wrong, which a reader
must refuse.
"""
import heapq
import os
import random
import struct
import sys

# ---- CRC-32 (reflected polynomial 0xEDB88320), bitwise ----------------------------------


def crc32(data, crc=0):
    crc ^= 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0xEDB88320 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


# ---- bits, most significant first --------------------------------------------------------


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.count = 0

    def align(self):
        if self.count:
            self.put(0, 8 - self.count)

    def finish(self):
        self.align()
        return bytes(self.out)


# ---- Huffman codes -----------------------------------------------------------------------


def code_lengths(freqs, limit=15):
    """Lengths of an optimal prefix code; symbols never used get 0. Deepest codes are
    flattened (halving the counts) until every length fits the limit."""
    freqs = list(freqs)
    while True:
        used = [(f, s) for s, f in enumerate(freqs) if f > 0]
        lengths = [0] * len(freqs)
        if len(used) == 1:
            lengths[used[0][1]] = 1
            return lengths
        heap = [(f, i, [s]) for i, (f, s) in enumerate(used)]
        heapq.heapify(heap)
        serial = len(heap)
        while len(heap) > 1:
            f1, _, a = heapq.heappop(heap)
            f2, _, b = heapq.heappop(heap)
            for s in a + b:
                lengths[s] += 1
            heapq.heappush(heap, (f1 + f2, serial, a + b))
            serial += 1
        if max(lengths) <= limit:
            return lengths
        freqs = [(f + 1) // 2 if f else 0 for f in freqs]


def canonical_codes(lengths):
    """Codes in canonical order: shorter codes first, equal lengths by symbol number."""
    codes = [0] * len(lengths)
    code = 0
    for n in range(1, 16):
        for s, length in enumerate(lengths):
            if length == n:
                codes[s] = code
                code += 1
        code <<= 1
    return codes


# ---- the LZ format's tables --------------------------------------------------------------

LENGTH_BASE, LENGTH_EXTRA = [], []
for extra, count in ((0, 8), (1, 4), (2, 4), (3, 4), (4, 4), (5, 4)):
    for _ in range(count):
        LENGTH_BASE.append(LENGTH_BASE[-1] + (1 << LENGTH_EXTRA[-1]) if LENGTH_BASE else 0)
        LENGTH_EXTRA.append(extra)

DIST_BASE, DIST_EXTRA = [], []
_base = 0
for extra, count in enumerate([4] + [2] * 15 + [14, 0, 12]):
    for _ in range(count):
        DIST_BASE.append(_base)
        DIST_EXTRA.append(extra)
        _base += 1 << extra

SHORT_BASE = [0, 4, 8, 16, 32, 64, 128, 192]
SHORT_EXTRA = [2, 2, 3, 4, 5, 6, 6, 6]

MAIN, DIST, LOW, REPLEN = 299, 60, 17, 28


def slot_of(value, bases, extras):
    for k in range(len(bases)):
        if bases[k] <= value < bases[k] + (1 << extras[k]):
            return k
    raise ValueError(value)


class LzStream:
    """One solid LZ stream: files are coded one after another against a shared history."""

    def __init__(self, seed):
        self.history = bytearray()
        self.last_distance = 0
        self.rng = random.Random(seed)

    def symbols(self, data):
        """Greedy parse of data after the history: a list of symbol tuples."""
        out = []
        start = len(self.history)
        self.history += data
        buf = self.history
        heads = {}
        pairs = {}  # the newest position of each two bytes, for short matches
        for p in range(max(0, start - 65536), start):
            heads.setdefault(bytes(buf[p:p + 3]), []).append(p)
            pairs[bytes(buf[p:p + 2])] = p
        pos = start
        end = len(buf)
        while pos < end:
            best_len, best_dist = 0, 0
            # The last distance first, then the newest candidates of the same 3 bytes.
            candidates = []
            if self.last_distance:
                candidates.append(pos - self.last_distance)
            candidates += reversed(heads.get(bytes(buf[pos:pos + 3]), [])[-16:])
            for c in candidates:
                if c < 0 or c >= pos:
                    continue
                n = 0
                while pos + n < end and n < 255 and buf[c + n] == buf[pos + n]:
                    n += 1
                if n > best_len:
                    best_len, best_dist = n, pos - c
            near = pairs.get(bytes(buf[pos:pos + 2]))
            if best_len < 2 and near is not None and pos + 2 <= end and pos - near <= 256:
                best_len, best_dist = 2, pos - near
            step = 1
            if best_len >= 2 and best_dist == self.last_distance:
                out.append(('rep0', best_len, best_dist))
                step = best_len
            elif best_len == 2 and best_dist <= 255:
                out.append(('short', best_dist))
                self.last_distance = best_dist
                step = 2
            elif best_len >= 3 + (best_dist >= 0x2000) + (best_dist >= 0x40000):
                out.append(('long', best_len, best_dist))
                self.last_distance = best_dist
                step = best_len
            else:
                out.append(('lit', buf[pos]))
            for p in range(pos, pos + step):
                heads.setdefault(bytes(buf[p:p + 3]), []).append(p)
                pairs[bytes(buf[p:p + 2])] = p
            pos += step
        return out

    def encode_file(self, data, last_file_marker):
        """The packed bytes of one file: a table set, its symbols, the end marker. The marker
        is 0b00 (the next solid file continues with these tables) or 0b01 (it sends new
        ones); this writer always sends tables, so it ends with 0b01 unless told."""
        items = self.symbols(data)
        main, dist, low, replen = [0] * MAIN, [0] * DIST, [0] * LOW, [0] * REPLEN
        coded = []
        for item in items:
            if item[0] == 'lit':
                main[item[1]] += 1
                coded.append(('main', item[1]))
            elif item[0] == 'short':
                k = slot_of(item[1] - 1, SHORT_BASE, SHORT_EXTRA)
                main[263 + k] += 1
                coded += [('main', 263 + k), ('bits', item[1] - 1 - SHORT_BASE[k], SHORT_EXTRA[k])]
            elif item[0] == 'rep0':
                r = slot_of(item[1] - 2, LENGTH_BASE, LENGTH_EXTRA)
                main[259] += 1
                replen[r] += 1
                coded += [('main', 259), ('replen', r),
                          ('bits', item[1] - 2 - LENGTH_BASE[r], LENGTH_EXTRA[r])]
            else:
                _, length, distance = item
                value = length - 3 - (distance >= 0x2000) - (distance >= 0x40000)
                k = slot_of(value, LENGTH_BASE, LENGTH_EXTRA)
                d = slot_of(distance - 1, DIST_BASE, DIST_EXTRA)
                main[271 + k] += 1
                dist[d] += 1
                coded += [('main', 271 + k), ('bits', value - LENGTH_BASE[k], LENGTH_EXTRA[k]),
                          ('dist', d)]
                rest = distance - 1 - DIST_BASE[d]
                if d > 9:
                    if DIST_EXTRA[d] > 4:
                        coded.append(('bits', rest >> 4, DIST_EXTRA[d] - 4))
                    low[rest & 15] += 1
                    coded.append(('low', rest & 15))
                else:
                    coded.append(('bits', rest, DIST_EXTRA[d]))
        main[256] += 1
        lengths = (code_lengths(main) + code_lengths(dist) + code_lengths(low) +
                   code_lengths(replen))
        bits = Bits()
        write_tables(bits, lengths, self.rng)
        codes = {
            'main': (lengths[0:299], canonical_codes(lengths[0:299])),
            'dist': (lengths[299:359], canonical_codes(lengths[299:359])),
            'low': (lengths[359:376], canonical_codes(lengths[359:376])),
            'replen': (lengths[376:404], canonical_codes(lengths[376:404])),
        }
        for item in coded + [('main', 256)]:
            if item[0] == 'bits':
                bits.put(item[1], item[2])
            else:
                table_lengths, table_codes = codes[item[0]]
                bits.put(table_codes[item[1]], table_lengths[item[1]])
        bits.put(last_file_marker, 2)
        return bits.finish()


def write_tables(bits, lengths, rng):
    """A table set: the LZ block mark, no base of earlier lengths, the length code (its own 20
    lengths, zero runs escaped), then the 404 lengths with repeat and zero-run codes."""
    runs = []  # (symbol, extra value, extra width)
    i = 0
    while i < len(lengths):
        n = 1
        while i + n < len(lengths) and lengths[i + n] == lengths[i] and n < 138:
            n += 1
        if lengths[i] == 0 and n >= 3:
            runs.append((18, n - 3, 3) if n <= 10 else (19, n - 11, 7))
        elif i > 0 and lengths[i] == lengths[i - 1] and n >= 3:
            runs.append((16, n - 3, 3) if n <= 10 else (17, n - 11, 7))
        else:
            # Sent as itself; previous lengths are zero, so the difference is the length.
            runs.append((lengths[i], 0, 0))
            n = 1
        i += n
    freqs = [0] * 20
    for symbol, _, _ in runs:
        freqs[symbol] += 1
    # Every length code at most 15 bits is fine; give unused symbols a code now and then, so
    # that the escape of zero runs in the length code's own lengths is exercised too.
    code_lens = code_lengths([f * 4 + (1 if rng.random() < 0.3 else 0) for f in freqs])
    bits.align()
    bits.put(0, 1)  # LZ block
    bits.put(0, 1)  # lengths are not differences to earlier ones
    i = 0
    while i < 20:
        if code_lens[i] == 0:
            n = 1
            while i + n < 20 and code_lens[i + n] == 0 and n < 17:
                n += 1
            if n >= 3:
                bits.put(15, 4)
                bits.put(n - 2, 4)
                i += n
                continue
        bits.put(code_lens[i], 4)
        if code_lens[i] == 15:
            bits.put(0, 4)
        i += 1
    codes = canonical_codes(code_lens)
    for symbol, extra, width in runs:
        bits.put(codes[symbol], code_lens[symbol])
        if width:
            bits.put(extra, width)


# ---- a PPM block of distinct symbols ---------------------------------------------------
#
# While no symbol repeats, the model codes every symbol in its root context (256 symbols of
# count 1, total 257): a found symbol gains 4 and moves before its predecessor when it has
# passed it. The escape byte and the end code 2 are two more symbols of that context.


class RangeEncoder:
    def __init__(self):
        self.low = 0
        self.range = 0xFFFFFFFF
        self.out = bytearray()

    def encode(self, low_count, high_count, scale):
        self.range //= scale
        self.low = (self.low + self.range * low_count) & 0xFFFFFFFF
        self.range = (self.range * (high_count - low_count)) & 0xFFFFFFFF
        while True:
            if (self.low ^ (self.low + self.range)) >= 1 << 24:
                if self.range >= 1 << 15:
                    break
                self.range = -self.low & 0x7FFF
            self.out.append(self.low >> 24)
            self.low = (self.low << 8) & 0xFFFFFFFF
            self.range = (self.range << 8) & 0xFFFFFFFF

    def finish(self):
        for _ in range(4):
            self.out.append(self.low >> 24)
            self.low = (self.low << 8) & 0xFFFFFFFF
        return bytes(self.out)


def ppm_block(data, order, escape):
    symbols = list(data) + [escape, 2]
    if len(set(symbols)) != len(symbols):
        raise ValueError('the root-context coder takes distinct symbols only')
    # Block header: PPM, a new model with its order, a new escape byte; heap of 1 MiB.
    head = bytes([0x80 | 0x40 | 0x20 | (order - 1), 0, escape])
    stats = [[s, 1] for s in range(256)]
    total = 257
    coder = RangeEncoder()
    for symbol in symbols:
        i = next(k for k, st in enumerate(stats) if st[0] == symbol)
        low = sum(st[1] for st in stats[:i])
        coder.encode(low, low + stats[i][1], total)
        stats[i][1] += 4
        total += 4
        if i > 0 and stats[i][1] > stats[i - 1][1]:
            stats[i], stats[i - 1] = stats[i - 1], stats[i]
    return head + coder.finish()


# ---- the archive -------------------------------------------------------------------------

SIGNATURE = b'Vop!\x1a\x07\x00'
DOS_TIME = (2020 - 1980) << 25 | 1 << 21 | 2 << 16 | 3 << 11 | 4 << 5 | 3  # 2020-01-02 03:04:06


def block(header_type, flags, body):
    size = 7 + len(body)
    rest = struct.pack('<BHH', header_type, flags, size) + body
    return struct.pack('<H', crc32(rest) & 0xFFFF) + rest


def main_header(flags=0):
    return block(0x73, flags, struct.pack('<HI', 0, 0))


def end_header():
    return block(0x7B, 0, b'')


def file_entry(name, data, packed=None, method=0x30, version=20, flags=0, attributes=0x20,
               crc=None):
    """A file header and its data area; packed is the data area when method is not stored."""
    area = data if packed is None else packed
    raw = name.encode('utf-8')
    if any(b > 0x7F for b in raw):
        flags |= 0x0200  # a 16-bit name given as UTF-8 (the field has no zero byte)
    body = struct.pack('<IIBIIBBHI', len(area), len(data), 2, crc32(data) if crc is None else crc,
                       DOS_TIME, version, method, len(raw), attributes) + raw
    return block(0x74, 0x8000 | flags, body) + area


def folder_entry(name):
    raw = name.encode('utf-8')
    body = struct.pack('<IIBIIBBHI', 0, 0, 2, 0, DOS_TIME, 20, 0x30, len(raw), 0x10) + raw
    return block(0x74, 0x8000 | 0x00E0, body)


def archive(entries, main_flags=0):
    return SIGNATURE + main_header(main_flags) + b''.join(entries) + end_header()


def sample_text(rng, size):
    words = ['archive', 'window', 'match', 'the', 'of', 'a', 'length', 'distance', 'table',
             'symbol', 'literal', 'stream', 'and', 'header', 'block']
    out = []
    while sum(map(len, out)) < size:
        out.append(rng.choice(words) + rng.choice(' ' * 8 + '\n,.'))
    return ''.join(out).encode()[:size]


def cases():
    rng = random.Random(20261214)
    text = sample_text(rng, 20000)
    noise = bytes(rng.randrange(256) for _ in range(3000))
    far = noise[:1500] + sample_text(rng, 9000) + bytes(range(256)) * 1200 + noise[:1500]
    # Two-byte repeats close by, each followed by a byte of noise: short matches.
    pairs = bytes(b for i in range(3000) for b in (0x41 + i % 23, 0x61 + i % 5, rng.randrange(256)))

    yield 'stored', [
        ('hello.txt', b'hello, world\n'),
        ('empty.bin', b''),
        ('sub', None),
        ('sub\\deeper\\noise.bin', noise),
        ('sub\\na\u00efve caf\u00e9.txt', 'unicode \u2713\n'.encode()),
    ], 'stored'

    yield 'lz', [
        ('text.txt', text),
        ('far.bin', far),
        ('pairs.bin', pairs),
        ('one.bin', b'x'),
    ], 'lz'

    # Files of one solid stream: the second repeats the first, so its matches reach back into
    # the first file's bytes.
    yield 'lz-solid', [
        ('first.txt', text[:8000]),
        ('second.txt', text[:8000] + noise[:500]),
        ('third.txt', sample_text(rng, 3000)),
    ], 'solid'

    # A PPM block; the model's order, the escape byte and the heap come from its header.
    yield 'ppm', [
        ('ppm.txt', b'MrJock,TVquizPhD-bagsFEWlynx.'),
    ], 'ppm'


def build(kind, files):
    entries = []
    stream = LzStream(seed=len(files))
    solid = kind == 'solid'
    for i, (name, data) in enumerate(files):
        if data is None:
            entries.append(folder_entry(name))
        elif kind == 'stored':
            entries.append(file_entry(name, data))
        elif kind == 'ppm':
            entries.append(file_entry(name, data, ppm_block(data, 6, 0xE5), method=0x35,
                                      version=29))
        else:
            if not solid:
                stream = LzStream(seed=i)
            # The last file of a solid stream ends with the marker that keeps the tables.
            marker = 0b00 if solid and i == len(files) - 1 else 0b01
            packed = stream.encode_file(data, marker)
            entries.append(file_entry(name, data, packed, method=0x33, version=29,
                                      flags=0x0010 if solid and i > 0 else 0))
    return archive(entries, main_flags=0x0008 if solid else 0)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, files, kind in cases():
        with open(os.path.join(out, name + '.vop'), 'wb') as f:
            f.write(build(kind, files))
        for path, data in files:
            target = os.path.join(out, name + '.files', *path.split('\\'))
            if data is None:
                os.makedirs(target, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, 'wb') as f:
                f.write(data)
    # One data CRC off by one bit: the reader must say so.
    bad = archive([file_entry('hello.txt', b'hello, world\n', crc=crc32(b'hello, world\n') ^ 1)])
    with open(os.path.join(out, 'bad-crc.vop'), 'wb') as f:
        f.write(bad)


if __name__ == '__main__':
    main()
