# The change: a shriek that tears upward over a falling rumble.
sx -n -r 22050 -c 1 shriek.wav synth 1.8 sawtooth 620-1450 tremolo 9 45 bandpass 1800 900 \
  overdrive 14 fade q 0.03 1.8 0.9
sx -n -r 22050 -c 1 rumble.wav synth 2.0 brownnoise lowpass 150 fade q 0.01 2 1.5 gain 3
sx -m shriek.wav rumble.wav out.wav reverb 70 50 100
