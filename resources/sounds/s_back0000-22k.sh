# Ambient: a low, beating drone that swells and sinks.
sx -n -r 22050 -c 1 a.wav synth 3.2 sine 55 sine 58.5 sine 110.7 remix - \
  tremolo 0.7 60 lowpass 400 fade q 0.6 3.2 1.0
sx -n -r 22050 -c 1 b.wav synth 3.2 brownnoise lowpass 180 vol 0.35 fade q 1 3.2 1
sx -m a.wav b.wav out.wav reverb 60 50 90
