!!ARBfp1.0
TEMP c;
TEX c, fragment.texcoord[0], texture[0], 2D;
SUB result.color.rgb, c.a, c;
MOV result.color.a, c.a;
END
