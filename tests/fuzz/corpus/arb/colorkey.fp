!!ARBfp1.0
PARAM key = program.local[0];
PARAM tolerance = program.local[1];
TEMP c, d;
TEX c, fragment.texcoord[0], texture[0], 2D;
SUB d, c, key;
ABS d, d;
SUB d, d, tolerance.x;
MAX d.x, d.x, d.y;
MAX d.x, d.x, d.z;
CMP result.color, d.x, 0, c;
END
