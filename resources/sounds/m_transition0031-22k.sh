# The change: a bowed cymbal's shriek over a sub-bass drop.
sx -n -r 22050 -c 1 bow.wav synth 2.4 sine 2960 sine 3310 sine 4450 remix - tremolo 6.5 60 \
  fade q 0.4 2.4 0.8 vol 0.5
sx -n -r 22050 -c 1 drop.wav synth 2.4 sine 60-28 fade q 0.01 2.4 1.6 gain 3
sx -m bow.wav drop.wav out.wav reverb 70 40 100
