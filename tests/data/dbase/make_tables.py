#!/usr/bin/env python3
"""Writes small dBase III, dBase IV, FoxPro and Visual FoxPro tables byte by byte from the
published layouts, with the values each should read as (expected.json), for the engine's
reading tests; with --seeds, also the fuzzer's seed inputs. Usage: make_tables.py OUT_DIR
[--seeds SEED_DIR]."""
import datetime
import json
import os
import struct
import sys


def header(version, fields, rows_count, language_driver, vfp=False):
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1 + (263 if vfp else 0)
    out = struct.pack('<B3BIHH', version, 124, 5, 17, rows_count, header_length, record_length)
    out += b'\0' * 17 + bytes([language_driver]) + b'\0\0'
    offset = 1
    for name, ftype, length, decimals in fields:
        d = name.encode('ascii').ljust(11, b'\0') + ftype.encode('ascii')
        d += struct.pack('<I', offset if vfp else 0) + bytes([length, decimals]) + b'\0' * 14
        out += d
        offset += length
    out += b'\r' + (b'\0' * 263 if vfp else b'')
    assert len(out) == header_length
    return out


class Dbt3:
    def __init__(self):
        self.blocks = [struct.pack('<I', 1).ljust(512, b'\0')]

    def add(self, data):
        index = len(self.blocks)
        body = data + b'\x1a\x1a'
        body = body.ljust((len(body) + 511) // 512 * 512, b'\0')
        self.blocks += [body[i:i + 512] for i in range(0, len(body), 512)]
        return index

    def bytes(self):
        return struct.pack('<I', len(self.blocks)) + b''.join(self.blocks)[4:]


class Dbt4(Dbt3):
    def __init__(self):
        self.blocks = [(struct.pack('<I', 1) + b'\0' * 16 + struct.pack('<H', 512)).ljust(512, b'\0')]

    def add(self, data):
        index = len(self.blocks)
        body = b'\xff\xff\x08\x00' + struct.pack('<I', len(data) + 8) + data + b'\x1f'
        body = body.ljust((len(body) + 511) // 512 * 512, b'\0')
        self.blocks += [body[i:i + 512] for i in range(0, len(body), 512)]
        return index


class Fpt:
    size = 64

    def __init__(self):
        self.data = bytearray(512)

    def add(self, data, kind=1):
        index = len(self.data) // self.size
        body = struct.pack('>II', kind, len(data)) + data
        self.data += body.ljust((len(body) + self.size - 1) // self.size * self.size, b'\0')
        return index

    def bytes(self):
        return struct.pack('>IHH', len(self.data) // self.size, 0, self.size) + bytes(self.data[8:])


def cell(ftype, length, decimals, value, encoding, memo, vfp):
    if ftype == 'C':
        return ('' if value is None else value).encode(encoding).ljust(length, b' ')
    if ftype in 'NF':
        if value is None:
            return b' ' * length
        text = ('%.*f' % (decimals, value)) if decimals else str(value)
        return text.encode('ascii').rjust(length, b' ')
    if ftype == 'D':
        return b' ' * 8 if value is None else value.replace('-', '').encode('ascii')
    if ftype == 'L':
        return b'?' if value is None else (b'T' if value else b'F')
    if ftype == 'I':
        return struct.pack('<i', value)
    if ftype == 'B':
        return struct.pack('<d', value)
    if ftype == 'Y':
        return struct.pack('<q', round(value * 10000))
    if ftype == 'T':
        if value is None:
            return b'\0' * 8
        dt = datetime.datetime.fromisoformat(value)
        day = dt.date().toordinal() + 1721425
        ms = ((dt.hour * 60 + dt.minute) * 60 + dt.second) * 1000 + dt.microsecond // 1000
        return struct.pack('<II', day, ms)
    # memo kinds
    if value is None:
        index = 0
    elif ftype == 'G':
        index = memo.add(bytes.fromhex(value), kind=2)
    else:
        index = memo.add(value.encode(encoding))
    if vfp:
        return struct.pack('<I', index)
    return (b' ' * length if index == 0 else str(index).encode('ascii').rjust(length, b' '))


def table(path, version, fields, rows, language_driver, encoding, memo=None, memo_ext=None,
          vfp=False, deleted=()):
    records = b''
    for number, row in enumerate(rows):
        rec = b'*' if number in deleted else b' '
        for (name, ftype, length, decimals), value in zip(fields, row):
            rec += cell(ftype, length, decimals, value, encoding, memo, vfp)
        records += rec
    with open(path, 'wb') as out:
        out.write(header(version, fields, len(rows), language_driver, vfp) + records + b'\x1a')
    if memo is not None:
        with open(path[:-4] + memo_ext, 'wb') as out:
            out.write(memo.bytes())


BIG = ''.join('line %05d of a long memo\r\n' % i for i in range(3000))  # over 64 KB

COMMON = [('NAME', 'C', 20, 0), ('QTY', 'N', 5, 0), ('PRICE', 'N', 10, 2), ('RATE', 'F', 12, 4),
          ('BORN', 'D', 8, 0), ('OK', 'L', 1, 0), ('NOTE', 'M', 10, 0)]
COMMON_ROWS = [
    ['Zo\u00eb \u20ac', 12, 1234.5, 0.125, '1899-12-31', True, 'caf\u00e9 memo'],
    ['', None, None, None, None, None, None],
    ['  lead', -42, -0.01, -1.5, '1752-09-14', False, BIG],
    ['gone', 1, 1.0, 1.0, '2000-01-01', True, 'deleted row'],
]

TABLES = {
    'db3': dict(version=0x83, memo=Dbt3, ext='.dbt', ld=0x03, enc='cp1252'),
    'db4': dict(version=0x8B, memo=Dbt4, ext='.dbt', ld=0x57, enc='cp1252'),
    'fox': dict(version=0xF5, memo=Fpt, ext='.fpt', ld=0x03, enc='cp1252'),
}


def expected(fields, rows, deleted=()):
    return {'fields': [list(f) for f in fields],
            'rows': [row for n, row in enumerate(rows) if n not in deleted]}


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    results = {}
    for name, t in TABLES.items():
        table(os.path.join(out_dir, name + '.dbf'), t['version'], COMMON, COMMON_ROWS, t['ld'],
              t['enc'], t['memo'](), t['ext'], deleted=(3,))
        results[name] = expected(COMMON, COMMON_ROWS, deleted=(3,))
    gbk_fields = [('TITLE', 'C', 12, 0), ('BODY', 'M', 10, 0)]
    gbk_rows = [['\u4e2d\u6587\u5b57', '\u6c49\u5b57\u5907\u5fd8'], ['abc', None]]
    table(os.path.join(out_dir, 'gbk.dbf'), 0xF5, gbk_fields, gbk_rows, 0x4D, 'gbk', Fpt(), '.fpt')
    results['gbk'] = expected(gbk_fields, gbk_rows)
    vfp_fields = [('ID', 'I', 4, 0), ('AMOUNT', 'B', 8, 2), ('COST', 'Y', 8, 4),
                  ('STAMP', 'T', 8, 0), ('TEXT', 'M', 4, 0), ('PIC', 'G', 4, 0)]
    vfp_rows = [[7, 2.5, 12.3456, '1999-12-31T23:59:58.500', 'vfp memo', '00ff10'],
                [-1, -0.25, -0.0001, None, None, None]]
    table(os.path.join(out_dir, 'vfp.dbf'), 0x30, vfp_fields, vfp_rows, 0x03, 'cp1252', Fpt(),
          '.fpt', vfp=True)
    results['vfp'] = expected(vfp_fields, vfp_rows)
    with open(os.path.join(out_dir, 'expected.json'), 'w') as out:
        json.dump(results, out, indent=1, ensure_ascii=True)

    if '--seeds' in sys.argv:
        seeds = sys.argv[sys.argv.index('--seeds') + 1]
        os.makedirs(seeds, exist_ok=True)
        for name in list(TABLES) + ['gbk', 'vfp']:
            base = os.path.join(out_dir, name)
            data = open(base + '.dbf', 'rb').read()
            ext = '.fpt' if os.path.exists(base + '.fpt') else '.dbt'
            memo = open(base + ext, 'rb').read()[:2048]
            kind = 2 if ext == '.fpt' else 1
            with open(os.path.join(seeds, name + '.bin'), 'wb') as out:
                out.write(bytes([kind]) + struct.pack('<I', len(data)) + data + memo)


if __name__ == '__main__':
    main()
