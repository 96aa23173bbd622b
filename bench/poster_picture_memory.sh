#!/usr/bin/env bash
# Peak memory of the poster road for pictures from outside: a 54-byte BMP and
# a 29-byte GIF that claim 7000 x 7000 pixels, and a 6000 x 8000 JPEG phone
# photo, each as the background and as the coat of arms. Prints one line per
# case with the maximum resident set size that /usr/bin/time -v reports and
# what the run said of the picture.
#   bench/poster_picture_memory.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/poster_picture_memory.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(cd "$build" && pwd)/bin/coriva-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

python3 - "$work" <<'PY'
import struct, sys
d = sys.argv[1]
w = h = 7000
open(d + "/bomb.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 54 + w * h * 3, 0, 0, 54)
                                  + struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, 0, 0, 0, 0, 0))
open(d + "/bomb.gif", "wb").write(b"GIF89a" + struct.pack("<HH", w, h) + b"\x00\x00\x00" + b","
                                  + struct.pack("<HHHH", 0, 0, w, h) + b"\x00\x02\x02D\x01\x00;")
PY
convert -size 6000x8000 xc:'#1478c8' -quality 30 "$work/photo.jpg"

for picture in bomb.bmp bomb.gif photo.jpg; do
    for use in background coat-of-arms; do
        dir="$work/app-$picture-$use"
        mkdir -p "$dir"
        cp -r "$root/content/catalogo" "$dir/"
        if [ "$use" = background ]; then
            args=(--background "$work/$picture")
        else
            printf '<?xml version="1.0" encoding="iso-8859-1"?>\n<Configuration>\n  <ENTE>\n    <LOGO>%s</LOGO>\n  </ENTE>\n</Configuration>\n' \
                "$work/$picture" >"$dir/CORIVA.XML"
            args=(--coat-of-arms)
        fi
        out=$( { /usr/bin/time -v "$cli" poster --app-dir "$dir" --template 1 "${args[@]}" 2>&1; } || true)
        rss=$(grep "Maximum resident" <<<"$out" | awk '{print $NF}')
        said=$(grep -E "non può essere|manifesto.pdf:" <<<"$out" | head -1)
        printf '%-10s %-13s %8s kB  %s\n' "$picture" "$use" "$rss" "$said"
    done
done
