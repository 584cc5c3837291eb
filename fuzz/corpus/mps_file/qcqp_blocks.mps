NAME          QCQP
ROWS
 N  OBJ
 L  Q1
 L  Q2
COLUMNS
    X         OBJ          1.0   Q1           1.0
    Y         OBJ          1.0   Q2           1.0
RHS
    RHS       Q1           4.0   Q2           9.0
QMATRIX
    X         X            2.0
    X         Y            1.0
    Y         X            1.0
QCMATRIX   Q1
    X         X            1.0
    X         Y            0.5
    Y         X            0.5
QCMATRIX   Q2
    Y         Y            1.0
ENDATA
