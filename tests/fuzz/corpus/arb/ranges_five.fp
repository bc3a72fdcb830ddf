!!ARBfp1.0
PARAM a[] = {program.local[0..255], program.local[0..255], program.local[0..255], program.local[0..255], program.local[0..255]};
MOV result.color, a[3];
END
