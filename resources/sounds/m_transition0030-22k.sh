# The change: a piano's lowest keys struck together, ringing out.
sx -n -r 22050 -c 1 out.wav synth 3.0 pluck 32.7 pluck 34.6 pluck 49 pluck 51.9 remix - \
  overdrive 4 lowpass 900 reverb 80 60 100 fade q 0.001 3 2.2
