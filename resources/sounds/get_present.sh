sx -n out.wav synth 1.5 sine 110 fade 0.1 1.5 0.5
