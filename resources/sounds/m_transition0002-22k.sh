# The change: steel dragged across steel.
sx -n -r 22050 -c 1 scrape.wav synth 2.0 whitenoise bandpass 2600 300 tremolo 37 80 \
  fade q 0.05 2 0.6
sx -n -r 22050 -c 1 ring.wav synth 2.0 sine 1710 sine 2390 sine 3100 remix - tremolo 11 50 vol 0.3 \
  fade q 0.1 2 1.2
sx -m scrape.wav ring.wav out.wav phaser 0.8 0.74 3 0.4 0.5 -t reverb 50
