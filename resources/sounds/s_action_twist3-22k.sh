# A heavy crunch: something breaking inside the skull.
sx -n -r 22050 -c 1 crunch.wav synth 0.35 brownnoise tremolo 60 95 highpass 200 fade q 0.005 0.35 0.3 gain 7
sx -n -r 22050 -c 1 thud.wav synth 0.3 sine 70-40 fade q 0.002 0.3 0.28 gain 5
sx -m crunch.wav thud.wav out.wav pad 0 0.7 overdrive 10 reverb 35
