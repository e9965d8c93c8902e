# Whispers: one voice close, the same words again behind it, swelling in.
say en+whisper "we can see you" a.wav -s 115 -p 20
say en+whisper "let us in" b.wav -s 100 -p 40
sx a.wav b.wav ab.wav
sx ab.wav ghost.wav pitch -250 reverse reverb 70 reverse pad 0.25 0 vol 0.6
sx -m ab.wav ghost.wav out.wav highpass 300 reverb 30
