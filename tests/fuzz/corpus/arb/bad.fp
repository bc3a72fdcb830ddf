!!ARBfp1.0
MOV result.color, {1, 2}.xy;
END
