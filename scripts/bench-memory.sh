#!/usr/bin/env bash
# Peak memory of pictures at the size limit: qfapply Invert on a 16384 x 16384 picture in
# PNG, JPEG, GIF and TIFF, and kxrender of a 16384 x 16384 scene, measured with /usr/bin/time -v
# (maximum resident set size). The pixel words of such a picture take 1 GiB. qfapply holds the
# input whole and computes and encodes the result a band of rows at a time (PNG, JPEG, TIFF;
# GIF chooses its palette from the whole result, which it holds too); kxrender holds the scene's
# picture only.
# Usage: scripts/bench-memory.sh [BUILD_DIR] [SIDE]   (needs about 4 GiB of free memory)
set -euo pipefail
build=$(realpath "${1:-build/release}")
side=${2:-16384}
qfapply=$build/tools/qfapply
kxrender=$build/tools/kxrender
[[ -x /usr/bin/time ]] || { echo "bench-memory: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A PNG of the given side with a pattern that neither compresses to nothing nor is noise: every
# row differs, as in a photograph.
python3 - "$side" <<'EOF'
import struct, sys, zlib
side = int(sys.argv[1])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = []
for k in range(64):
    rows.append(b"\0" + bytes((x * 7 + k * 13) & 0xFF if c != 3 else 255
                             for x in range(side) for c in range(4)))
z = zlib.compressobj(1)
with open("big.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)))
    data = bytearray()
    for y in range(side):
        data += z.compress(rows[(y * 5) % 64])
        if len(data) > (1 << 22):
            f.write(chunk(b"IDAT", bytes(data)))
            data.clear()
    data += z.flush()
    f.write(chunk(b"IDAT", bytes(data)))
    f.write(chunk(b"IEND", b""))
EOF
for ext in jpg gif tif; do
  "$qfapply" Invert big.png "big.$ext" >/dev/null
done

bitmap_kib=$((side * side * 4 / 1024))
# peak NAME COMMAND...: prints the peak resident memory of the command beside the bitmap's size.
peak() {
  local name=$1
  shift
  /usr/bin/time -v "$@" >/dev/null 2>time.txt || { cat time.txt >&2; exit 1; }
  local kib seconds
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
  awk -v n="$name" -v k="$kib" -v b="$bitmap_kib" -v s="$seconds" \
    'BEGIN { printf "%-28s peak %7.0f MiB = %.2f x the bitmap, %s\n", n, k / 1024, k / b, s }'
}
echo "${side} x ${side}: the bitmap is $((bitmap_kib / 1024)) MiB; input files:"
for f in big.*; do
  printf '  %-10s %12d bytes\n' "$f" "$(stat -c %s "$f")"
done
for ext in png jpg gif tif; do
  peak "qfapply Invert $ext" "$qfapply" Invert "big.$ext" "out.$ext"
done
printf "object Root: TkxBackground\n  Width = %d\n  Height = %d\n  Fill.Color = '#FF336699'\nend\n" \
  "$side" "$side" >scene.kxt
peak "kxrender PNG" "$kxrender" scene.kxt scene.png
