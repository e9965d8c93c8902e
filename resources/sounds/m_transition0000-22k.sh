# The change: a dissonant hit of low strings and brass, with a crash of noise.
sx -n -r 22050 -c 1 chord.wav synth 2.2 sawtooth 98 sawtooth 104 sawtooth 139 sawtooth 147 remix - \
  lowpass 1400 fade q 0.01 2.2 1.8
sx -n -r 22050 -c 1 crash.wav synth 1.2 whitenoise highpass 900 fade q 0.002 1.2 1.1 vol 0.5
sx -n -r 22050 -c 1 boom.wav synth 1.5 sine 48-30 fade q 0.005 1.5 1.4 gain 4
sx -m chord.wav crash.wav boom.wav out.wav overdrive 8 reverb 60 50 100
