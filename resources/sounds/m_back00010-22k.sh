# While the head jerks: a tense string tremolo that will not resolve.
sx -n -r 22050 -c 1 out.wav synth 4.0 sawtooth 233 sawtooth 247 sawtooth 349 remix - \
  tremolo 13 85 lowpass 2200 highpass 120 fade q 0.4 4 1.0 reverb 50
