#!/usr/bin/env bash
# Presentation conversion benchmark, run by hand: makes a 10-slide presentation (flat XML written here,
# turned into .odp and .pptx by LibreOffice), then for each file measures a cold conversion (soffice
# --headless --convert-to pdf with a fresh profile, then mutool draw of the PDF at 1280x720) against
# our presentation parser's first and second conversion in one session (bench-convert). Goals: first
# at most 1.1 x cold, second at most 0.5 x cold. Files and logs stay in OUT (default
# BUILD/bench/convert-<date>).
# Usage: scripts/bench-convert.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
out=${OUT:-$build/bench/convert-$(date +%Y-%m-%d-%H%M%S)}
cmake --build "$build" -j "${VOREN_JOBS:-$(nproc)}" --target bench-convert
mkdir -p "$out"

# ---- the presentation ------------------------------------------------------------------------------
python3 - "$out/deck.fodp" <<'PY'
import sys
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"')
styles = ''.join('<style:style style:name="c%d" style:family="graphic"><style:graphic-properties draw:fill="solid" '
                 'draw:fill-color="#%02x60c0" draw:stroke="none"/></style:style>' % (i, i * 25) for i in range(10))
pages = []
for i in range(10):
    lines = ''.join('<text:p>Slide %d, point %d: the quick brown fox jumps over the lazy dog</text:p>' % (i + 1, n + 1)
                    for n in range(5))
    pages.append('<draw:page draw:name="p%d" draw:master-page-name="Default">'
                 '<draw:frame svg:x="1.5cm" svg:y="1cm" svg:width="25cm" svg:height="2cm"><draw:text-box>'
                 '<text:p>Lesson slide %d</text:p></draw:text-box></draw:frame>'
                 '<draw:frame svg:x="1.5cm" svg:y="3.5cm" svg:width="15cm" svg:height="10cm"><draw:text-box>%s'
                 '</draw:text-box></draw:frame>'
                 '<draw:ellipse draw:style-name="c%d" svg:x="%dcm" svg:y="5cm" svg:width="6cm" svg:height="6cm"/>'
                 '</draw:page>' % (i + 1, i + 1, lines, i, 17 + i % 4))
open(sys.argv[1], 'w').write(
    '<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s office:version="1.2" '
    'office:mimetype="application/vnd.oasis.opendocument.presentation"><office:automatic-styles>'
    '<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" '
    'fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="28cm" fo:page-height="15.75cm" '
    'style:print-orientation="landscape"/></style:page-layout>%s</office:automatic-styles><office:master-styles>'
    '<style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>'
    '<office:body><office:presentation>%s</office:presentation></office:body></office:document>\n'
    % (ns, styles, ''.join(pages)))
PY
for format in odp pptx; do
  soffice "-env:UserInstallation=file://$out/make-profile" --headless --convert-to "$format" --outdir "$out" \
    "$out/deck.fodp" > "$out/make-$format.log" 2>&1
done

# ---- runs ------------------------------------------------------------------------------------------
echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
code=0
for format in odp pptx; do
  "$build/bin/bench-convert" "$out/deck.$format" 10 > "$out/$format.log" 2> "$out/$format.err" || code=$?
  grep -v -E '^(info|warning|error|debug): ' "$out/$format.log" || true
  [ "$code" -ne 1 ] || { echo "bench-convert failed on deck.$format (see $out/$format.err)"; }
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$code"
