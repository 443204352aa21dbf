#!/usr/bin/env bash
# Synthesises the two embedded sounds:
#   web/public/click.wav    soft tap click, 90 ms, 16-bit PCM mono 44,100 Hz
#   web/public/default.mp3  two-note chime, 1 s, MP3 48 kHz stereo
# Needs sox and lame. Each tone is a resonant band-pass filter rung by a
# sub-millisecond burst, so every partial decays exponentially like a struck
# bar. sox -R seeds the dither, so the output is the same every run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/../../web/public"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

float=(-b 32 -e floating-point)

# A very short burst, then silence for the filters to ring into.
excite() { # rate seconds file
  sox -R -n -r "$1" -c 1 "${float[@]}" "$3" synth 0.0004 sine 2000 pad 0 "$2"
}

# One partial: the burst through a band-pass whose Q sets the decay time
# (time constant = Q / (pi * f)), normalised, then scaled and delayed.
partial() { # burst freq q gain delay file
  sox -R "$1" "${float[@]}" "$6" bandpass "$2" "$3q" norm -1 vol "$4" pad "$5" 0
}

# Click: a bright 1.9 kHz tick over a 700 Hz body, both gone in ~15 ms,
# with the top rolled off so it stays soft.
excite 44100 0.1 "$tmp/click-burst.wav"
partial "$tmp/click-burst.wav" 1900 60 1.0 0 "$tmp/click-a.wav"
partial "$tmp/click-burst.wav" 700 30 0.6 0 "$tmp/click-b.wav"
sox -R -m -v 0.4 "$tmp/click-a.wav" -v 0.4 "$tmp/click-b.wav" -b 16 -e signed-integer \
  "$out/click.wav" lowpass 5000 highpass 150 norm -6 trim 0 0.09 fade t 0 0.09 0.02

# Chime: G5 then C6 a beat later (a rising fourth), each a fundamental with
# a softer octave and a faint inharmonic shimmer at 2.76 x that fades first.
excite 48000 1.2 "$tmp/chime-burst.wav"
b="$tmp/chime-burst.wav"
partial "$b" 784.0 790 1.00 0 "$tmp/g1.wav"
partial "$b" 1568.0 890 0.30 0 "$tmp/g2.wav"
partial "$b" 2163.8 610 0.10 0 "$tmp/g3.wav"
partial "$b" 1046.5 1310 1.00 0.16 "$tmp/c1.wav"
partial "$b" 2093.0 1310 0.28 0.16 "$tmp/c2.wav"
partial "$b" 2888.3 900 0.09 0.16 "$tmp/c3.wav"
# Mixing adds the inputs up: keep headroom, the final norm sets the level.
sox -R -m -v 0.4 "$tmp/g1.wav" -v 0.4 "$tmp/g2.wav" -v 0.4 "$tmp/g3.wav" "$tmp/g.wav"
sox -R -m -v 0.4 "$tmp/c1.wav" -v 0.4 "$tmp/c2.wav" -v 0.4 "$tmp/c3.wav" "$tmp/c.wav"
# G a little to the left, C a little to the right.
sox -R "$tmp/g.wav" "$tmp/g-st.wav" remix 1v1.0 1v0.75
sox -R "$tmp/c.wav" "$tmp/c-st.wav" remix 1v0.75 1v1.0
sox -R -m -v 0.5 "$tmp/g-st.wav" -v 0.45 "$tmp/c-st.wav" -r 48000 -b 16 -e signed-integer \
  "$tmp/chime.wav" norm -3 trim 0 1.0 fade h 0.002 1.0 0.35
lame --quiet --noreplaygain -m s -b 160 --resample 48 "$tmp/chime.wav" "$out/default.mp3"
