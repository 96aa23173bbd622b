#!/usr/bin/env bash
# Peak memory (/usr/bin/time -v) and time of coriva-cli merge on inputs that
# claim far more than they hold: picture bombs, the largest pictures the
# budget of one picture lets through, a data file of a gigabyte on one line,
# a data file of many columns. Run by hand; not part of the tests.
#
#   bench/memory_bombs.sh [CORIVA_CLI]      # default build/bin/coriva-cli
#
# Prints one line a case: peak resident set in MB, seconds, exit status and
# the start of the output (or the error).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/bin/coriva-cli}
cli=$(realpath "$cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import struct, sys, zlib, os
w = sys.argv[1]
def put(name, data):
    open(os.path.join(w, name), "wb").write(data)
def gif(x, y):
    return (b"GIF89a" + struct.pack("<HH", x, y) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff" + b"," +
            struct.pack("<HHHH", 0, 0, x, y) + b"\0" + b"\x02\x02\x4c\x01\x00;")
def bmp(x, y):
    return b"BM" + struct.pack("<III", 54, 0, 54) + struct.pack("<IiiHH", 40, x, y, 1, 24) + b"\0" * 24
def jpeg(x, y, n):
    sof = struct.pack(">BHHB", 8, y, x, n) + b"".join(bytes([i + 1, 0x11, 0]) for i in range(n))
    return b"\xff\xd8\xff\xc2" + struct.pack(">H", len(sof) + 2) + sof + b"\xff\xd9"
put("bomb.bmp", bmp(7000, 7000))
put("bomb.gif", gif(7000, 7000))
put("wide.gif", gif(4600, 4600))
put("wide.jpg", jpeg(4600, 4600, 4))
# A 5000 x 4000 photo-sized PNG (a gradient), built row by row.
x, y = 5000, 4000
c = zlib.compressobj(1)
body = bytearray()
row = bytearray(1 + 3 * x)
for i in range(x):
    row[1 + 3 * i] = i * 255 // x
    row[3 + 3 * i] = 128
for j in range(y):
    for i in range(x):
        row[2 + 3 * i] = j * 255 // y
    body += c.compress(bytes(row))
body += c.flush()
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
put("photo.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", x, y, 8, 2, 0, 0, 0)) +
    chunk(b"IDAT", bytes(body)) + chunk(b"IEND", b""))
# Data files: a gigabyte on one line (sparse), and 200,000 columns.
with open(os.path.join(w, "line.tsv"), "wb") as f:
    f.write(b"A\t")
    f.truncate(1 << 30)
put("wide.tsv", ("\t".join("F%d" % i for i in range(200000)) + "\n1\n").encode())
put("picture.rtf", b"{\\rtf1 \\\\FIMG(LOGO)\\\\ fine}")
put("data.rtf", b"{\\rtf1 \\\\A.F0\\\\}")
EOF

run() {
    local name=$1
    shift
    local log="$work/time.log"
    local status=0
    /usr/bin/time -v "$cli" merge "$@" -o "$work/out.rtf" 2> "$log" > /dev/null || status=$?
    local rss secs said
    rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$log")
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
    said=$(grep -v -E '^\s|Command (exited|terminated)' "$log" | head -c 100 || true)
    [ -z "$said" ] && [ -f "$work/out.rtf" ] && said=$(head -c 60 "$work/out.rtf" | tr -d '\r\n')
    printf '%-34s %6s MB %9s s  rc %-3s %s\n' "$name" "$rss" "$secs" "$status" "$said"
    rm -f "$work/out.rtf"
}

for p in bomb.bmp bomb.gif wide.gif wide.jpg photo.png; do
    run "FIMG $p (binary)" "$work/picture.rtf" --var "LOGO=$work/$p"
done
run "FIMG wide.gif (hexadecimal)" "$work/picture.rtf" --var "LOGO=$work/wide.gif" --options eoKeepFrtfPar
run "FIMG photo.png (hexadecimal)" "$work/picture.rtf" --var "LOGO=$work/photo.png" --options eoKeepFrtfPar
run "FIMG photo.png (WMF, hexadecimal)" "$work/picture.rtf" --var "LOGO=$work/photo.png" \
    --options eoGraphicsWmfCompatible
run "--data 1 GB on one line" "$work/data.rtf" --data "A=$work/line.tsv"
run "--data 200,000 columns" "$work/data.rtf" --data "A=$work/wide.tsv"
