# The change: a low brass stab and a door slamming far away.
sx -n -r 22050 -c 1 stab.wav synth 1.6 square 65 square 69 square 92 remix - lowpass 700 \
  fade q 0.01 1.6 1.3
sx -n -r 22050 -c 1 slam.wav synth 0.25 brownnoise lowpass 300 fade q 0.001 0.25 0.24 gain 8 pad 0.35 1
sx -m stab.wav slam.wav out.wav overdrive 6 reverb 80 60 100
