# The hourly present: an old music box's minor arpeggio, slightly out of tune.
sx -n -r 22050 -c 1 n1.wav synth 0.3 pluck 1318.5 fade q 0.001 0.3 0.25
sx -n -r 22050 -c 1 n2.wav synth 0.3 pluck 1568 fade q 0.001 0.3 0.25
sx -n -r 22050 -c 1 n3.wav synth 0.3 pluck 1975.5 fade q 0.001 0.3 0.25
sx -n -r 22050 -c 1 n4.wav synth 0.9 pluck 2637 pluck 2661 remix - fade q 0.001 0.9 0.8
sx n1.wav n2.wav n3.wav n4.wav out.wav reverb 60 50 80 pad 0 0.2
