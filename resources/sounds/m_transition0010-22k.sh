# A long breath drawn in and let out, close to the ear.
sx -n -r 22050 -c 1 in.wav synth 1.1 pinknoise highpass 400 lowpass 3000 fade p 0.9 1.1 0.15
sx -n -r 22050 -c 1 out_.wav synth 1.4 brownnoise highpass 150 lowpass 1600 fade q 0.05 1.4 1.2
sx in.wav out_.wav out.wav pad 0.1 0.2 reverb 30
