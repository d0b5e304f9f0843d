#!/usr/bin/env bash
# Presentation conversion benchmark, run by hand: makes a 10-slide presentation (flat XML written here,
# turned into .odp and .pptx by LibreOffice), then for each file measures a cold conversion (soffice
# --headless --convert-to pdf with a fresh profile, then mutool draw of the PDF at 1280x720) against
# our presentation parser's first and second conversion in one session (bench-convert), ROUNDS times
# (default 3). Goals, on the medians: first at most 1.1 x cold, second at most 0.5 x cold. Files and
# logs stay in OUT (default BUILD/bench/convert-<date>).
# Usage: [ROUNDS=n] scripts/bench-convert.sh [BUILD_DIR]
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
# Each round is a new session (a new bench-convert process): a cold run, our first and second
# conversion, a cold run. The goals are judged on the medians over the rounds, as a shared machine's
# load moves single figures by a third.
rounds=${ROUNDS:-3}
echo "cores: $(nproc), rounds: $rounds, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for format in odp pptx; do
  : > "$out/$format.figures"
  for round in $(seq "$rounds"); do
    if ! "$build/bin/bench-convert" "$out/deck.$format" 10 > "$out/$format-$round.log" 2>&1; then
      grep -q '^bench: second_ms=' "$out/$format-$round.log" || { echo "bench-convert failed on deck.$format (see $out/$format-$round.log)"; exit 1; }
    fi
    grep '^bench: ' "$out/$format-$round.log" >> "$out/$format.figures"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" <<'PY'
import statistics, sys
out, missed = sys.argv[1], False
for fmt in ('odp', 'pptx'):
    figures = {}
    for line in open('%s/%s.figures' % (out, fmt)):
        key, value = line[len('bench: '):].strip().split('=')
        figures.setdefault(key, []).append(int(value))
    cold = statistics.median(figures['cold_before_ms'] + figures['cold_after_ms'])
    first, second = statistics.median(figures['first_ms']), statistics.median(figures['second_ms'])
    first_met, second_met = first <= 1.1 * cold, second <= 0.5 * cold
    missed |= not (first_met and second_met)
    print('deck.%s (10 slides), medians of %d rounds: cold soffice --convert-to pdf + mutool draw %.0f ms; ours first %.0f ms '
          '(%.2f x, goal <= 1.10) %s; second %.0f ms (%.2f x, goal <= 0.50) %s'
          % (fmt, len(figures['first_ms']), cold, first, first / cold, 'met' if first_met else 'MISSED',
             second, second / cold, 'met' if second_met else 'MISSED'))
    print('  cold runs: %s; first: %s; second: %s' % (
        ' '.join(map(str, figures['cold_before_ms'] + figures['cold_after_ms'])),
        ' '.join(map(str, figures['first_ms'])), ' '.join(map(str, figures['second_ms']))))
sys.exit(3 if missed else 0)
PY
