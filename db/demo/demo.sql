-- Demo data for the main job: a few suppliers' purchase documents over
-- products with and without stock, a converting product, a container ("CJ")
-- product and a lot-keeping product, with dollar rates. Plain SQL that
-- SQLite and PostgreSQL both take, loaded after db/<engine>/schema.sql.

INSERT INTO MONEDA (Cod_moneda) VALUES (1);
INSERT INTO MONEDA (Cod_moneda) VALUES (2);
INSERT INTO COTIZA (Cod_moneda, Fecha_coti, Imp_cotiz, Arbitraje_, MoneIndice) VALUES (2, '2024-02-20', 39.2500, 0, 0);
INSERT INTO COTIZA (Cod_moneda, Fecha_coti, Imp_cotiz, Arbitraje_, MoneIndice) VALUES (2, '2024-03-01', 39.8000, 0, 0);
INSERT INTO COTIZA (Cod_moneda, Fecha_coti, Imp_cotiz, Arbitraje_, MoneIndice) VALUES (2, '2024-03-15', 40.0000, 0, 0);

-- Subfamilies: 1 stock, 2 converts to its stock-carrying product, 3 containers,
-- 4 lots, 5 no stock but costs kept, 6 neither (its lines are not posted).
INSERT INTO SUBFAM VALUES (1, 1, 'S', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 2, 'N', 'S', 'S', 'N', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 3, 'S', 'S', 'S', 'N', 'N', 'N', 'CJ');
INSERT INTO SUBFAM VALUES (1, 4, 'S', 'S', 'S', 'N', 'N', 'S', '  ');
INSERT INTO SUBFAM VALUES (1, 5, 'N', 'N', 'N', 'S', 'N', 'N', '  ');
INSERT INTO SUBFAM VALUES (1, 6, 'N', 'N', 'N', 'N', 'N', 'N', '  ');

-- Cod_prod, Cod_famili, SFamCod, ProdFactor, ProdMult, ProdUCOMFe, Ucomn_prod, Ucodo_prod, UCOMCant, UCOMMon
INSERT INTO PRODUC VALUES (1001, 1, 1, 0, 0, '2024-01-15', 95.0000, 2.4000, 10, 1);
INSERT INTO PRODUC VALUES (1002, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (500, 1, 1, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (2001, 1, 2, 12, 500, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (3001, 1, 3, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (4001, 1, 4, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (5001, 1, 5, 0, 0, '0001-01-01', 0, 0, 0, 0);
INSERT INTO PRODUC VALUES (6001, 1, 6, 0, 0, '0001-01-01', 0, 0, 0, 0);

-- Purchase headers: CDocuTip, CDocuNro, Nro_acreed, CDocuDto1, CDocuDto2, CDocuMoned, CDocuVale, CDocuAfcTi, CDocuAfcNr, CDocuAfcFc
INSERT INTO CDOCUM VALUES ('FC', 1001, 101, 0, 0, 1, 'N', ' ', 0, '0001-01-01');
INSERT INTO CDOCUM VALUES ('FC', 1002, 102, 2, 3, 2, 'N', ' ', 0, '0001-01-01');
INSERT INTO CDOCUM VALUES ('FC', 1003, 103, 0, 0, 1, 'N', ' ', 0, '0001-01-01');
INSERT INTO CDOCUM VALUES ('NC', 2001, 101, 0, 0, 1, 'N', 'FC', 1001, '2024-03-10');

-- Lines: CDocuTip, CDocuNro, Nro_acreed, CDocuNroLi, CDocuBoniL, CDocuDescL, CDocuCanti, CPrecio, CDocuCantB, Cod_deposi, CLogFecha, Cod_prod
INSERT INTO CDOCUL VALUES ('FC', 1001, 101, 1, 0, 0, 20, 100.0000, 0, 1, '2024-03-10', 1001);
INSERT INTO CDOCUL VALUES ('FC', 1001, 101, 2, 5, 10, 36, 10.0000, 3, 1, '2024-03-10', 2001);
INSERT INTO CDOCUL VALUES ('FC', 1001, 101, 3, 0, 0, 4, 0, 0, 1, '2024-03-10', 3001);
INSERT INTO CDOCUL VALUES ('FC', 1002, 102, 1, 0, 0, 12, 2.5000, 0, 2, '2024-03-16', 1002);
INSERT INTO CDOCUL VALUES ('FC', 1002, 102, 2, 0, 0, 1, 80.0000, 0, 2, '2024-03-16', 5001);
INSERT INTO CDOCUL VALUES ('FC', 1002, 102, 3, 0, 0, 1, 50.0000, 0, 2, '2024-03-16', 6001);
INSERT INTO CDOCUL VALUES ('FC', 1003, 103, 1, 0, 0, 10, 55.0000, 1, 1, '2024-03-18', 4001);
INSERT INTO CDOCUL VALUES ('NC', 2001, 101, 1, 0, 0, 5, 100.0000, 0, 1, '2024-03-20', 1001);

-- A lot arrived on pallet 12, recorded under depot 2 and still pending.
INSERT INTO LOTES VALUES (4001, 'L-24A', 0, 0, 0, 0);
INSERT INTO PALLETS VALUES (12, 2);
INSERT INTO STKLOT VALUES ('COM', 'FC', 1003, 103, 1, 2, 'L-24A', 12, -1, 10, 1, 4001, '0001-01-01');
