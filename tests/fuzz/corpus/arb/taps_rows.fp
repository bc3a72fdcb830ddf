!!ARBfp1.0
TEMP p, c, s, q;
MAD_SAT q.y, fragment.position.y, 0.0102, -0.05;
MAD_SAT q.w, fragment.position.y, 0.0099, 0.021;
MOV p.xz, fragment.texcoord.x;
MOV p.yw, q;
TEX c, p, texture[0], 2D;
MUL s, c, 0.25;
TEX c, p.zwzw, texture[0], 2D;
MAD s, c, 0.375, s;
ADD p.y, fragment.texcoord.y, -0.021;
TEX c, p, texture[1], 2D;
MAD_SAT s, c, 0.125, s;
MOV result.color, s;
END
