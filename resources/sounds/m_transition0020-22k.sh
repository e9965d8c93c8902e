# The change: a choir's cluster sliding down a semitone, with a gasp.
sx -n -r 22050 -c 1 choir.wav synth 2.5 sine 311-293 sine 330-311 sine 466-440 sine 494-466 remix - \
  tremolo 5.5 20 chorus 0.6 0.9 55 0.4 0.25 2 -t fade q 0.15 2.5 1.2
sx -n -r 22050 -c 1 gasp.wav synth 0.45 pinknoise highpass 800 lowpass 4000 fade p 0.3 0.45 0.1 gain 3
sx -m choir.wav gasp.wav out.wav reverb 90 50 100
