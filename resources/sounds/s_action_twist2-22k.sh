# Knuckles and joints cracking one after another.
for i in 1 2 3 4; do
  sx -n -r 22050 -c 1 c$i.wav synth 0.02 whitenoise highpass $((900 + i * 300)) fade q 0.001 0.02 0.018 \
    gain 9 pad 0 0.$((11 + i * 7))
done
sx c1.wav c2.wav c3.wav c4.wav out.wav pad 0 0.4 reverb 25
