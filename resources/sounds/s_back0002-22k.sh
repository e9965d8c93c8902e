# Ambient: a slow heartbeat under a dark hum.
sx -n -r 22050 -c 1 beat.wav synth 0.12 sine 52 fade q 0.005 0.12 0.09 pad 0 0.13 \
  : synth 0.14 sine 46 fade q 0.005 0.14 0.11 pad 0 0.61
sx beat.wav beats.wav repeat 2 gain 6
sx -n -r 22050 -c 1 hum.wav synth 3 sine 73 sine 77 remix - vol 0.2 fade q 0.5 3 0.8
sx -m beats.wav hum.wav out.wav lowpass 300 reverb 40
