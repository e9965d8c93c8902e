# A neck twisting: wet creaks, then a crack of bone.
sx -n -r 22050 -c 1 creak.wav synth 0.9 sawtooth 140-90 tremolo 38 90 bandpass 500 300 fade q 0.05 0.9 0.3
sx -n -r 22050 -c 1 crack.wav synth 0.04 whitenoise highpass 1200 fade q 0.001 0.04 0.03 gain 10 \
  pad 0 0.03 : synth 0.03 whitenoise highpass 900 fade q 0.001 0.03 0.025 gain 8 pad 0 0.5
sx creak.wav crack.wav out.wav reverb 30
