NAME          MIP
ROWS
 N  OBJ
 L  C1
 G  C2
COLUMNS
    MARKER                 'MARKER'                 'INTORG'
    Y1        OBJ          1.0   C1           2.0
    Y2        OBJ          1.5   C2           1.0
    MARKER                 'MARKER'                 'INTEND'
    Z         OBJ         -1.0   C1           1.0
RHS
    RHS       C1          10.0   C2           1.0
BOUNDS
 UP BND       Y1           7
 BV BND       Y2
 LI BND       Z            2
 UI BND       Z            9
ENDATA
