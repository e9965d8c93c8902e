# Ambient: wind through a broken window, rising and falling.
sx -n -r 22050 -c 1 wind.wav synth 3.5 pinknoise bandpass 700 400 tremolo 0.4 70 \
  fade q 0.8 3.5 1.2
sx -n -r 22050 -c 1 howl.wav synth 3.5 sine 420-310 vol 0.08 tremolo 5 30 fade q 1 3.5 1.5
sx -m wind.wav howl.wav out.wav reverb 70 40 100
