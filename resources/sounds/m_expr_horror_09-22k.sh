# A woman's scream, drawn out and cracking.
say en+f4 "aaaaaaaahhhh" a.wav -s 60 -p 99 -a 200
sx a.wav b.wav pitch 500 tremolo 7 35 overdrive 18 bandpass 1600 1200 gain -n -3
sx -n -r 22050 -c 1 air.wav synth 2.0 whitenoise highpass 2500 vol 0.15 fade q 0.2 2 1
sx -m b.wav air.wav out.wav trim 0 2.2 reverb 70 50 100 fade q 0.05 2.2 0.6
